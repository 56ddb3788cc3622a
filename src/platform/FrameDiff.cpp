#include "platform/FrameDiff.h"

#include <algorithm>
#include <cmath>

#include "platform/Hasher.h"

namespace tr {

PixelRect PixelRect::united(const PixelRect& o) const {
    // An empty operand is skipped, so a default PixelRect can start a union without dragging in
    // the point 0,0.
    if (empty()) return o;
    if (o.empty()) return *this;
    int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    int x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::clipped(int width, int height) const {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect snapToPixels(const Rect& r) {
    auto x0 = std::lround(r.x), x1 = std::lround(r.x + r.w);
    auto y0 = std::lround(r.y), y1 = std::lround(r.y + r.h);
    // A sliver keeps at least one pixel: x 2.1 with w 0.2 rounds both edges to 2, and the width
    // becomes 1.
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(x1 - x0, 1L)),
            static_cast<int>(std::max(y1 - y0, 1L))};
}

void Occluders::reset(int width, int height) {
    screen_ = {0, 0, width, height};
    rects_.clear();
    covered_ = false;
}

void Occluders::add(const PixelRect& onScreen) {
    if (onScreen.area() * kShare < screen_.area()) return;
    rects_.push_back(onScreen);
    covered_ = coveredBy(screen_, rects_);
}

bool coveredBy(const PixelRect& r, const std::vector<PixelRect>& cover) {
    // What is left of r after taking away each cover in turn, as disjoint pieces.
    std::vector<PixelRect> left;
    if (!r.empty()) left.push_back(r);
    for (const PixelRect& c : cover) {
        std::vector<PixelRect> next;
        for (const PixelRect& p : left) {
            if (!p.intersects(c)) {
                next.push_back(p);
                continue;
            }
            // Cuts p into up to four strips around c. The side strips span only the rows c shares
            // with p, which keeps the pieces disjoint: a 10x10 p at 0,0 and a 2x2 c at 4,4 leave
            // 40 + 40 + 8 + 8 = 96 pixels.
            const int px1 = p.x + p.w, py1 = p.y + p.h, cx1 = c.x + c.w, cy1 = c.y + c.h;
            const int y0 = std::max(p.y, c.y), y1 = std::min(py1, cy1);
            if (c.y > p.y) next.push_back({p.x, p.y, p.w, c.y - p.y});         // above
            if (cy1 < py1) next.push_back({p.x, cy1, p.w, py1 - cy1});         // below
            if (c.x > p.x) next.push_back({p.x, y0, c.x - p.x, y1 - y0});     // left
            if (cx1 < px1) next.push_back({cx1, y0, px1 - cx1, y1 - y0});     // right
        }
        left = std::move(next);
        if (left.empty()) return true;
    }
    return left.empty();
}

namespace {

// Grows each rectangle over the scaled items it touches and merges overlapping ones until
// the rectangles are disjoint and every scaled item lies wholly inside one or none.
void settle(std::vector<PixelRect>& rects, const FrameDiff& now) {
    constexpr size_t kMaxRects = 16;
    for (bool moved = true; moved;) {
        moved = false;
        for (auto& r : rects)
            for (const auto& it : now.items) {
                if (it.clipsExactly) continue;
                PixelRect b = it.bounds.clipped(now.width, now.height);
                if (r.intersects(b) && !r.contains(b)) r = r.united(b), moved = true;
            }
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();) {
                if (rects[i].intersects(rects[j])) {
                    rects[i] = rects[i].united(rects[j]);
                    rects.erase(rects.begin() + static_cast<long>(j));
                    moved = true;
                } else {
                    ++j;
                }
            }
        if (rects.size() > kMaxRects) {
            // Many scattered changes: the two whose union costs the fewest pixels more become
            // one, until few are left, so a change at each end of the screen (a score at the
            // top, a stone in the middle) does not draw everything between them.
            size_t bi = 0, bj = 1;
            long long best = -1;
            for (size_t i = 0; i < rects.size(); ++i)
                for (size_t j = i + 1; j < rects.size(); ++j) {
                    const long long extra = rects[i].united(rects[j]).area() - rects[i].area() - rects[j].area();
                    if (best < 0 || extra < best) best = extra, bi = i, bj = j;
                }
            rects[bi] = rects[bi].united(rects[bj]);
            rects.erase(rects.begin() + static_cast<long>(bj));
            moved = true;
        }
    }
}

}  // namespace

std::vector<PixelRect> FrameDiff::changed(const FrameDiff& before, const FrameDiff& now, double fullShare) {
    const PixelRect screen{0, 0, now.width, now.height};
    if (before.width != now.width || before.height != now.height || before.backdrop != now.backdrop) return {screen};
    // Items in one list and not in the other (as multisets of signatures).
    auto sorted = [](const FrameDiff& f) {
        std::vector<const FrameItem*> v;
        v.reserve(f.items.size());
        for (auto& it : f.items) v.push_back(&it);
        std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->signature < b->signature; });
        return v;
    };
    // Sorting loses the drawing order, which is why make() has to work it into the signatures
    // beforehand.
    auto a = sorted(before), b = sorted(now);
    std::vector<PixelRect> rects;
    auto add = [&](const FrameItem* it) {
        PixelRect r = it->bounds.clipped(now.width, now.height);
        if (!r.empty()) rects.push_back(r);
    };
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Walks both sorted lists like a merge and pairs equal signatures one to one. With 3, 5, 5
        // before and 5, 7 now, the 3, the second 5 and the 7 are added. Old bounds count too,
        // since what a vanished item covered must be repainted.
        if (j == b.size() || (i < a.size() && a[i]->signature < b[j]->signature)) {
            add(a[i++]);
        } else if (i == a.size() || b[j]->signature < a[i]->signature) {
            add(b[j++]);
        } else {
            ++i, ++j;
        }
    }
    if (rects.empty()) return {};
    settle(rects, now);
    long long area = 0;
    for (auto& r : rects) area += r.area();
    // At the default share, a 100x100 screen is still drawn in parts at 5000 changed pixels and
    // drawn whole from 5001.
    if (area > fullShare * static_cast<double>(screen.area())) return {screen};
    return rects;
}

FramePlan FramePlan::make(const FrameDiff* before, int width, int height, std::uint64_t backdrop,
                          const std::vector<FrameItem>& items, const std::vector<bool>& coversScreen) {
    FramePlan p;
    for (size_t i = items.size(); i-- > 0;)
        if (coversScreen[i]) {
            p.first = i;
            break;
        }
    p.clear = items.empty() || !coversScreen[p.first];
    p.frame.width = width, p.frame.height = height, p.frame.backdrop = backdrop;
    // Each signature takes in which item lies below, so one moved in the order counts as
    // changed (not what the one below shows: a digit changed under a large picture redraws
    // its own place, and the picture only there).
    std::uint64_t below = 0;
    for (size_t i = p.first; i < items.size(); ++i) {
        FrameItem it = items[i];
        Hasher h;
        h.add(it.signature), h.add(below);
        below = it.source ? it.source : it.signature;
        it.signature = h.h;
        p.frame.items.push_back(it);
    }
    const PixelRect screen{0, 0, width, height};
    p.rects = before ? FrameDiff::changed(*before, p.frame) : std::vector<PixelRect>{screen};
    p.full = p.rects.size() == 1 && p.rects[0] == screen;
    return p;
}

}  // namespace tr
