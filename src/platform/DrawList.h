// What one frame shows, as a flat list in screen pixels: the world's sprites in their
// order, then each enabled canvas's images and texts. Every drawing backend (SDL, the
// browser's canvas) executes the same list, so they cannot disagree on order or place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace tr {

class World;
struct Sprite;

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Upper, Middle, Lower };

struct DrawCommand {
    enum Kind { Picture, Fill, Label } kind = Picture;
    // Picture: the sprite scaled into rect; Fill: a plain rectangle; Label: text set inside
    // rect (wrapped at its width) by the alignment, at `size` pixels.
    const Sprite* sprite = nullptr;
    Rect rect;  // top-left corner and size, never negative
    bool flipX = false, flipY = false;
    Color color;  // tint (multiplied) and alpha
    const std::string* text = nullptr;
    int size = 0;
    bool bold = false;
    TextAlignH alignH = TextAlignH::Center;
    TextAlignV alignV = TextAlignV::Middle;
    // The component it comes from: stays the same while what it shows changes.
    const void* source = nullptr;
};

struct DrawList {
    Color background{0, 0, 0, 1};
    std::vector<DrawCommand> commands;
};

// Fills `out` with what the world shows now (pointers stay valid until the world changes).
void buildDrawList(World& world, DrawList& out);
// A hash of everything that decides the picture: equal between two frames means nothing
// visible changed.
std::uint64_t drawSignature(World& world);
// "upper-left", "middle-center", "lower-right", ... as a Text's alignment field writes it.
void parseTextAlignment(const std::string& alignment, TextAlignH& h, TextAlignV& v);

}  // namespace tr
