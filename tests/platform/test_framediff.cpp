// Which rectangles a frame draws again, from the lists of what two frames draw.
#include <gtest/gtest.h>

#include "platform/FrameDiff.h"

namespace tr {
namespace {

// Two entries with the same signature and rectangle count as unchanged, so the tests stand for new
// content by passing a different `sig`. With `exact` false the item is a scaled one, which has to
// be redrawn whole rather than clipped.
FrameItem item(std::uint64_t sig, PixelRect r, bool exact = true) { return {sig, r, exact}; }

// The size is fixed at 100 by 200, so two frames built here can differ only in their items and
// backdrop.
FrameDiff frame(std::vector<FrameItem> items, std::uint64_t backdrop = 0) {
    FrameDiff f;
    f.width = 100, f.height = 200, f.backdrop = backdrop;
    f.items = std::move(items);
    return f;
}

TEST(FrameDiff, RectanglesFromWhatChanged) {
    const PixelRect screen{0, 0, 100, 200};
    // Each case departs from this base, where a full-screen item lies under two small ones. In the
    // merge case the old place spans 10 to 20 and the new one 15 to 25 on both axes, so the union
    // starts at 10 and is 15 wide and high.
    const FrameDiff base = frame({item(1, {0, 0, 100, 200}), item(2, {10, 10, 10, 10}), item(3, {50, 50, 10, 10})});
    struct Case {
        const char* what;
        FrameDiff now;
        std::vector<PixelRect> expected;
    } cases[] = {
        {"nothing changed", base, {}},
        {"one item changed: its place",
         frame({item(1, {0, 0, 100, 200}), item(2, {10, 10, 10, 10}), item(30, {50, 50, 10, 10})}),
         {{50, 50, 10, 10}}},
        {"an item moved: where it was and where it is",
         frame({item(1, {0, 0, 100, 200}), item(2, {10, 10, 10, 10}), item(31, {70, 50, 10, 10})}),
         {{50, 50, 10, 10}, {70, 50, 10, 10}}},
        {"an item gone", frame({item(1, {0, 0, 100, 200}), item(2, {10, 10, 10, 10})}), {{50, 50, 10, 10}}},
        {"overlapping changes merge into one rectangle",
         frame({item(1, {0, 0, 100, 200}), item(22, {15, 15, 10, 10}), item(3, {50, 50, 10, 10})}),
         {{10, 10, 15, 15}}},
        {"a scaled item touched by a change is drawn whole",
         frame({item(1, {0, 0, 100, 200}), item(20, {10, 10, 10, 10}), item(3, {50, 50, 10, 10}),
                item(4, {15, 0, 30, 30}, false)}),
         {{10, 0, 35, 30}}},
        {"off-screen parts are cut", frame({item(1, {0, 0, 100, 200}), item(2, {10, 10, 10, 10}), item(3, {50, 50, 10, 10}),
                                            item(5, {90, 190, 40, 40})}),
         {{90, 190, 10, 10}}},
        {"most of the screen changed: all of it",
         frame({item(10, {0, 0, 100, 200}), item(2, {10, 10, 10, 10}), item(3, {50, 50, 10, 10})}), {screen}},
        {"the backdrop changed: all of it", frame(base.items, 7), {screen}},
    };
    // The vectors are compared element by element, so the order of the rectangles counts too: a
    // moved item gives its old place first, then its new one.
    for (const auto& c : cases) EXPECT_EQ(FrameDiff::changed(base, c.now), c.expected) << c.what;
}

// Many scattered changes merge where merging costs the fewest pixels more, down to a few
// rectangles: two groups at the two ends of the screen (a score at the top, stones at the
// bottom) stay apart, and every change is still covered, by rectangles that do not overlap.
TEST(FrameDiff, ManyScatteredChangesMergeNearestFirst) {
    FrameDiff before = frame({}), now = frame({});
    for (int i = 0; i < 20; ++i) now.items.push_back(item(100 + i, {(i % 10) * 9, (i / 10) * 6, 4, 4}));
    for (int i = 0; i < 20; ++i) now.items.push_back(item(200 + i, {(i % 10) * 9, 180 + (i / 10) * 6, 4, 4}));
    auto rects = FrameDiff::changed(before, now);
    EXPECT_LE(rects.size(), 16u);
    long long area = 0;
    for (auto& r : rects) area += r.area();
    EXPECT_LE(area, 2 * 85 * 10) << "nothing between the two groups is drawn";
    for (auto& it : now.items) EXPECT_TRUE(coveredBy(it.bounds, rects)) << it.bounds.x << "," << it.bounds.y;
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(rects[i].intersects(rects[j]));
}

TEST(FrameDiff, CoveredByTheUnionOfRectangles) {
    // It spans x 10 to 110 and y 10 to 60, with the far edges excluded. A cover starting at x 110
    // therefore misses it, and one ending at y 59 leaves the last row bare.
    const PixelRect r{10, 10, 100, 50};
    struct Case {
        const char* what;
        std::vector<PixelRect> cover;
        bool covered;
    } cases[] = {
        {"nothing over it", {}, false},
        {"one larger rectangle", {{0, 0, 200, 200}}, true},
        {"two halves that meet", {{0, 0, 60, 100}, {60, 0, 100, 100}}, true},
        {"two halves with a column between them", {{0, 0, 59, 100}, {60, 0, 100, 100}}, false},
        {"four quarters, overlapping", {{0, 0, 70, 40}, {50, 0, 70, 40}, {0, 30, 70, 40}, {50, 30, 70, 40}}, true},
        {"a ring leaves the middle", {{0, 0, 200, 20}, {0, 50, 200, 20}, {0, 0, 20, 100}, {100, 0, 20, 100}}, false},
        {"beside it only", {{110, 10, 50, 50}}, false},
        {"one row short at the bottom", {{10, 10, 100, 49}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(coveredBy(r, c.cover), c.covered) << c.what;
    // No cover is needed here, since there is no pixel left to show through.
    EXPECT_TRUE(coveredBy({}, {})) << "an empty rectangle is covered";
}

TEST(FrameDiff, OnlyLargeOpaquePicturesHideWhatLiesUnder) {
    Occluders o;
    o.reset(100, 160);  // 1/16 of it: 1,000 pixels
    o.add({0, 0, 10, 10});
    EXPECT_FALSE(o.hide({2, 2, 5, 5})) << "a small picture (a board cell) hides nothing";
    o.add({0, 0, 100, 10});
    EXPECT_TRUE(o.hide({10, 2, 50, 5}));
    EXPECT_FALSE(o.hide({10, 2, 50, 20})) << "partly below it";
    EXPECT_FALSE(o.screenCovered());
    o.add({0, 10, 100, 150});
    EXPECT_TRUE(o.screenCovered()) << "two together cover the screen";
    o.reset(100, 160);
    EXPECT_FALSE(o.screenCovered());
    EXPECT_FALSE(o.hide({10, 2, 50, 5})) << "a new frame starts with nothing on top";
}

TEST(FrameDiff, SnappedRectanglesMeetWhereTheyMeet) {
    // Three boxes 41.3 pixels wide side by side: rounded edges leave no gap and no overlap.
    PixelRect a = snapToPixels({10.2f, 0, 41.3f, 41.3f}), b = snapToPixels({51.5f, 0, 41.3f, 41.3f}),
              c = snapToPixels({92.8f, 0, 41.3f, 41.3f});
    // The shared edge is 10.2 + 41.3 = 51.5. Rounding position and width separately would end the
    // first box at 10 + 41 = 51 while the next starts at 52, leaving a gap of one pixel.
    EXPECT_EQ(a.x + a.w, b.x);
    EXPECT_EQ(b.x + b.w, c.x);
}

TEST(FramePlan, WhatIsDrawnAndWhere) {
    const PixelRect screen{0, 0, 100, 200};
    // The flags passed to `make` run parallel to this list and mark which items hide everything
    // beneath them.
    const std::vector<FrameItem> items{item(1, screen), item(2, {10, 10, 10, 10}), item(3, screen),
                                       item(4, {50, 50, 10, 10})};
    // Nothing held: all of it, from the topmost cover up, with nothing to clear under it.
    FramePlan first = FramePlan::make(nullptr, 100, 200, 0, items, {true, false, true, false});
    // Index 2 is the higher of the two covers, so the items at 0 and 1 are hidden and skipped.
    EXPECT_EQ(first.first, 2u);
    EXPECT_FALSE(first.clear);
    EXPECT_TRUE(first.full);
    // The plan's frame keeps just the items from the cover up, and that shortened list is what the
    // next plan is compared with.
    EXPECT_EQ(first.frame.items.size(), 2u);
    // No cover: the backdrop is painted.
    EXPECT_TRUE(FramePlan::make(nullptr, 100, 200, 0, items, {false, false, false, false}).clear);

    // The same frame again: nothing to draw; the item on top changed: only its place.
    EXPECT_TRUE(FramePlan::make(&first.frame, 100, 200, 0, items, {true, false, true, false}).rects.empty());
    auto changed = items;
    // Index 3 lies above the cover, so the change is visible and remains in the compared list.
    changed[3].signature = 40;
    FramePlan next = FramePlan::make(&first.frame, 100, 200, 0, changed, {true, false, true, false});
    EXPECT_FALSE(next.full);
    EXPECT_EQ(next.rects, (std::vector<PixelRect>{{50, 50, 10, 10}}));

    // Two small items trading places in the order: both are drawn again, though each
    // signature alone is as before.
    const std::vector<FrameItem> ab{item(5, {0, 0, 10, 10}), item(6, {5, 5, 10, 10})}, ba{ab[1], ab[0]};
    FramePlan was = FramePlan::make(nullptr, 100, 200, 0, ab, {false, false});
    // The places 0 to 10 and 5 to 15 overlap, so they merge into one square of 15. Without this
    // redraw the shared pixels would still show the old stacking order.
    EXPECT_EQ(FramePlan::make(&was.frame, 100, 200, 0, ba, {false, false}).rects,
              (std::vector<PixelRect>{{0, 0, 15, 15}}));
}

}  // namespace
}  // namespace tr
