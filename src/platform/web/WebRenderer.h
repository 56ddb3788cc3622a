// Draws a World into the page's canvas: the same draw list as the SDL renderer, handed to
// the host one command at a time. Sprites become images the host loads from the served
// asset folder; texts are set by the browser in the shipped font.
#pragma once

#include <cstdint>

#include "platform/DrawList.h"

namespace tr {

class World;

class WebRenderer {
public:
    // Draws when something visible changed, or when invalidated (an image arrived).
    bool drawIfNeeded(World& world);
    void draw(World& world);
    void invalidate() { haveLast_ = false; }

private:
    int imageId(const Sprite& s);
    DrawList list_;
    std::uint64_t last_ = 0;
    bool haveLast_ = false;
};

}  // namespace tr
