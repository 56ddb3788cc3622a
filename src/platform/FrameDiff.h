// Which parts of the screen to draw again: a frame is described as the list of what it
// draws, in order, each with a signature of everything that decides its pixels and the
// pixel rectangle it touches. Comparing two such lists gives the rectangles that differ.
// No drawing library here, so every backend can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace tr {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(w) * h; }
    bool intersects(const PixelRect& o) const {
        return !empty() && !o.empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    bool contains(const PixelRect& o) const { return x <= o.x && y <= o.y && x + w >= o.x + o.w && y + h >= o.y + o.h; }
    PixelRect united(const PixelRect& o) const;
    PixelRect clipped(int width, int height) const;
    bool operator==(const PixelRect&) const = default;
};

// Where a rectangle lands on whole pixels. Edges are rounded, not sizes, so pictures that
// meet on the design frame still meet on the screen.
PixelRect snapToPixels(const Rect& r);

// True when the rectangles of `cover` together cover all of `r` (an empty r is covered).
bool coveredBy(const PixelRect& r, const std::vector<PixelRect>& cover);

// What the large opaque pictures met so far hide, for a walk over a frame's items from the
// top down: what they cover need be neither placed nor drawn. Small ones (board cells) hide
// little and would only slow the look.
class Occluders {
public:
    void reset(int width, int height);
    bool hide(const PixelRect& onScreen) const { return coveredBy(onScreen, rects_); }
    // A picture drawn opaque at full alpha at `onScreen` (clipped to the screen).
    void add(const PixelRect& onScreen);
    bool screenCovered() const { return covered_; }

private:
    // Hides when it covers at least 1/kShare of the screen.
    static constexpr long long kShare = 16;
    PixelRect screen_;
    std::vector<PixelRect> rects_;
    bool covered_ = false;
};

struct FrameItem {
    std::uint64_t signature = 0;
    PixelRect bounds;
    // Drawn 1:1 (or as a plain fill), so drawing part of it gives exactly those pixels of
    // the whole. A scaled picture is drawn whole or not at all: a clipped scaled copy may
    // sample its source a fraction of a pixel off.
    bool clipsExactly = true;
    // What draws it (its component), for telling a change of order: an item takes in which
    // one lies below it, not what that one shows. 0: its signature stands for it.
    std::uint64_t source = 0;
};

struct FrameDiff {
    int width = 0, height = 0;
    std::uint64_t backdrop = 0;  // what lies under every item (background colour, camera)
    std::vector<FrameItem> items;

    // The rectangles (disjoint, inside the screen) to draw again to turn the frame `before`
    // into `now`: none when they look the same, one covering the screen when more than
    // `fullShare` of it changed or the backdrop did.
    static std::vector<PixelRect> changed(const FrameDiff& before, const FrameDiff& now, double fullShare = 0.5);
};

// What a backend draws this frame, worked out from its items as placed, bottom to top.
struct FramePlan {
    std::size_t first = 0;    // items below this one lie under an opaque full-screen picture: not drawn
    bool clear = true;   // the backdrop shows somewhere: paint it before the items
    bool full = true;    // rects is the whole screen
    std::vector<PixelRect> rects;  // where to draw this frame (clip to each); none: nothing changed
    FrameDiff frame;     // what the target holds afterwards, for the next plan

    // coversScreen[i]: item i paints every pixel of the screen opaque. `before` is what the
    // target holds, or null when it holds nothing reliable (then everything is drawn).
    static FramePlan make(const FrameDiff* before, int width, int height, std::uint64_t backdrop,
                          const std::vector<FrameItem>& items, const std::vector<bool>& coversScreen);
};

}  // namespace tr
