// Draws a World into the page's canvas: the same draw list as the SDL renderer, handed to
// the host one command at a time. Sprites become images the host loads from the served
// asset folder; texts are set by the browser in the shipped font.
//
// As on the desktop, only what can be seen is drawn: nothing that large opaque pictures
// above it hide, and only the rectangles that changed since the last frame (the canvas
// keeps its pixels), the whole canvas when over half of it changed. The host scales
// each picture once to the whole-pixel size it covers and keeps set texts as pictures, so
// a part drawn again is pixel for pixel the part of a whole redraw.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DrawList.h"
#include "platform/FrameDiff.h"

namespace tr {

class World;

class WebRenderer {
public:
    // Draws when something visible changed, or when invalidated (an image arrived). A frame
    // with a picture still on its way is not drawn while any is (the screen before stays),
    // for at most kLongestHold seconds (real ones: a test's faster clock does not shorten it).
    bool drawIfNeeded(World& world);
    static constexpr double kLongestHold = 30;
    // Draws what changed since the last frame (all of it when the canvas holds nothing of ours).
    void draw(World& world);
    // Draws the whole frame whatever changed; with `hideNothing`, every command in turn,
    // also what opaque pictures above it hide (for comparing: the pixels must be the same).
    void drawFull(World& world, bool hideNothing = false) {
        render(world, true, drawSignature(world), false, !hideNothing);
    }
    // Something not in the world changed what a frame shows: the next frame draws. With
    // `whole`, all of it (the web font came, the canvas was cleared).
    void invalidate(bool whole) {
        haveLast_ = false;
        if (whole) targetKept_ = false;
    }

    struct Stats {
        bool full = false;
        int rects = 0;
        long long area = 0;
        int drawn = 0;
    };
    const Stats& lastStats() const { return stats_; }

private:
    struct Placed {
        const DrawCommand* cmd = nullptr;
        int id = 0;  // the host's picture or set text
        PixelRect dst;
        bool opaque = false;
        FrameItem item;
    };
    int imageId(const Sprite& s);
    // False for what is not drawn (off the screen, nothing to show, a picture not loaded yet:
    // that sets missing_).
    bool place(const DrawCommand& d, Placed& p, int screenW, int screenH);
    // `signature`: drawSignature(world) now. With `hold`, draws nothing while a picture of
    // the frame is still loading (false then). Without `hide`, what is hidden is drawn too.
    bool render(World& world, bool full, std::uint64_t signature, bool hold = false, bool hide = true);
    void execute(const Placed& p);

    DrawList list_;
    std::vector<Placed> placed_;
    Occluders occluders_;
    std::uint64_t last_ = 0;
    bool haveLast_ = false;
    bool targetKept_ = false;
    bool missing_ = false;       // a picture of the frame being placed is not loaded
    double holdingSince_ = -1;   // when frames began to wait for pictures (seconds, steady clock)
    FrameDiff lastFrame_;
    Stats stats_;
};

}  // namespace tr
