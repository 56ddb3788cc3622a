// The desktop web view's scrolling: how far down the page shows, moved by a drag, the wheel
// and the scroll keys, always within the page. A press and release that did not drag is a
// tap on the page.
#pragma once

#include <optional>

namespace tr {

struct NavKey;

class HtmlScroll {
public:
    int offset() const { return offset_; }
    void reset() { offset_ = 0; }

    // Each returns true when the offset changed. `max` is how far the page can scroll.
    bool scrollTo(int y, int max);
    bool wheel(float dy, int max);
    // A press at x, y, then moves: once the pointer has gone further than `slop` from where
    // it was pressed, the page follows it.
    void press(float x, float y);
    bool drag(float x, float y, float slop, int max);
    // After the release: the press was a tap, not a drag.
    bool tapped() const { return !dragged_; }
    // Where a scroll key goes: the arrow keys a line, the page keys a page, Home and End to
    // either end; none for a key that does not scroll.
    std::optional<int> keyTarget(const NavKey& key, int line, int page, int max) const;

private:
    int offset_ = 0, offsetAtPress_ = 0;
    float pressX_ = 0, pressY_ = 0;
    bool dragged_ = false;
};

}  // namespace tr
