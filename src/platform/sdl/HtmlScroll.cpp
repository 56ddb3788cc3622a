/*
 * Keeps the page's offset between 0 and `max`. The wheel and a drag both end in scrollTo, which
 * clamps and reports whether anything moved, while keyTarget just proposes an offset that may lie
 * out of range. press comes before drag, as it records what a drag is measured from.
 */
#include "platform/sdl/HtmlScroll.h"

#include <algorithm>
#include <cmath>

#include "platform/Focus.h"

namespace tr {

bool HtmlScroll::scrollTo(int y, int max) {
    const int next = std::clamp(y, 0, std::max(0, max));
    if (next == offset_) return false;
    offset_ = next;
    return true;
}

bool HtmlScroll::wheel(float dy, int max) { return scrollTo(offset_ + static_cast<int>(std::lround(dy)), max); }

void HtmlScroll::press(float x, float y) {
    pressX_ = x, pressY_ = y;
    offsetAtPress_ = offset_;
    dragged_ = false;
}

bool HtmlScroll::drag(float x, float y, float slop, int max) {
    if (std::abs(y - pressY_) > slop || std::abs(x - pressX_) > slop) dragged_ = true;
    // Measured from the press, not the last move: pressed at y 300 with offset 100, a pointer at
    // 260 gives 100 + 40 = 140.
    return dragged_ && scrollTo(offsetAtPress_ - static_cast<int>(std::lround(y - pressY_)), max);
}

std::optional<int> HtmlScroll::keyTarget(const NavKey& key, int line, int page, int max) const {
    switch (key.kind) {
    case NavKey::Up: return offset_ - line;
    case NavKey::Down: return offset_ + line;
    case NavKey::PageUp: return offset_ - page;
    case NavKey::PageDown: return offset_ + page;
    case NavKey::Home: return 0;
    case NavKey::End: return max;
    default: return std::nullopt;
    }
}

}  // namespace tr
