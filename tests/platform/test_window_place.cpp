// The window's kept place: read back as written, restored on the screen it was on, and
// given up when it would be off every screen; a first window sized to the screen.
#include <gtest/gtest.h>

#include "platform/WindowPlace.h"

namespace tr {
namespace {

// A place is written to JSON and parsed back, then a list of malformed texts must each parse to
// nothing.
TEST(WindowPlace, ReadsBackWhatItWroteAndRefusesWhatIsNoPlace) {
    WindowPlace p;
    // The negative x checks that a window partly left of the origin keeps its sign through the
    // text.
    p.box = {-40, 120, 900, 1600};
    p.fullscreen = true;
    p.display = 1;
    p.displayBounds = {1920, 0, 3840, 2160};
    auto back = parseWindowPlace(windowPlaceJson(p));
    // The checks below dereference the result, so a failed parse has to end the test here.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->box, p.box);
    EXPECT_TRUE(back->fullscreen);
    // Never set above, so this shows the flag keeps its default and isn't mixed up with
    // fullscreen.
    EXPECT_FALSE(back->maximised);
    EXPECT_EQ(back->display, 1);
    EXPECT_EQ(back->displayBounds, p.displayBounds);

    // After the three texts that hold no object at all, each entry spoils one thing in an
    // otherwise plausible place: zero width, a huge height, a fractional height, no screen index,
    // and a number given as a string.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"({"window": {"x": 0, "y": 0, "w": 0, "h": 100}, "screen": 0, "screenBounds": {"x": 0, "y": 0, "w": 10, "h": 10}})",
        R"({"window": {"x": 0, "y": 0, "w": 100, "h": 1e9}, "screen": 0, "screenBounds": {"x": 0, "y": 0, "w": 10, "h": 10}})",
        R"({"window": {"x": 0, "y": 0, "w": 100, "h": 100.5}, "screen": 0, "screenBounds": {"x": 0, "y": 0, "w": 10, "h": 10}})",
        R"({"window": {"x": 0, "y": 0, "w": 100, "h": 100}, "screenBounds": {"x": 0, "y": 0, "w": 10, "h": 10}})",
        R"({"window": {"x": "0", "y": 0, "w": 100, "h": 100}, "screen": 0, "screenBounds": {"x": 0, "y": 0, "w": 10, "h": 10}})",
    };
    for (const char* text : bad) EXPECT_FALSE(parseWindowPlace(text)) << text;
}

TEST(WindowPlace, RestoredOnItsScreenOrGivenUpWhenOffEveryScreen) {
    // Boxes are x, y, width, height. The screens stand side by side: left covers x 0 to 1920,
    // right covers 1920 to 5760.
    const ScreenBox left{0, 0, 1920, 1080}, right{1920, 0, 3840, 2160};
    WindowPlace kept;
    // Spans x 2500 to 3472 and y 200 to 1928, so it lies wholly on the right screen.
    kept.box = {2500, 200, 972, 1728};
    kept.display = 1;
    kept.displayBounds = right;
    struct Case {
        const char* what;
        ScreenBox box;
        std::vector<ScreenBox> screens;
        int display;  // -1: given up
    };
    // The edge cases count from x = 5760, the right screen's far edge: starting 486 before it
    // leaves half of the 972 width showing and is kept, while 50 showing is too little. With the
    // screens swapped the stored index 1 is stale, and the position decides for index 0.
    const Case cases[] = {
        {"the same screens", kept.box, {left, right}, 1},
        {"its screen unplugged: too tall for the one left", kept.box, {left}, -1},
        {"the screens swapped: found where it lies now", kept.box, {right, left}, 0},
        {"half its title bar off the screen's edge is still reachable", {3840 + 1920 - 486, 200, 972, 1728}, {left, right}, 1},
        {"off the right edge", {3840 + 1920 - 50, 200, 972, 1728}, {left, right}, -1},
        {"above the top: no title bar to take", {2500, -100, 972, 1728}, {left, right}, -1},
        {"far away", {20000, 20000, 972, 1728}, {left, right}, -1},
        {"no screens at all", kept.box, {}, -1},
    };
    for (const Case& c : cases) {
        // Only the box changes per case; the remembered screen index and bounds stay those of the
        // right screen.
        WindowPlace p = kept;
        p.box = c.box;
        auto placed = placeOnScreens(p, c.screens);
        // Leaving early also keeps -1 from being used as an index into the screens below.
        if (c.display < 0) {
            EXPECT_FALSE(placed) << c.what;
            continue;
        }
        ASSERT_TRUE(placed) << c.what;
        EXPECT_EQ(placed->display, c.display) << c.what;
        // A kept window comes back exactly where it was, not nudged further onto the screen.
        EXPECT_EQ(placed->box, c.box) << c.what;
        EXPECT_EQ(placed->displayBounds, c.screens[c.display]) << c.what;
    }
}

// The height is four fifths of the usable height and the width follows the game screen's shape:
// 2160 gives 1728, and 1728 * 540 / 960 = 972.
TEST(WindowPlace, AFirstWindowTakesFourFifthsOfTheScreensHeight) {
    struct Case {
        int usableW, usableH, screenW, screenH, w, h;
    };
    // For 768 the width comes from the unrounded height: 614.4 * 9 / 16 = 345.6, so 346. On the
    // 600 wide screen a height of 1600 would need a width of 900, so the width is held to 570 and
    // the height becomes 570 * 16 / 9, or 1013. With no usable size the game screen's own size is
    // expected.
    for (const Case& c : {Case{3840, 2160, 540, 960, 972, 1728}, Case{1920, 1050, 540, 960, 473, 840},
                          Case{1366, 768, 1080, 1920, 346, 614}, Case{600, 2000, 540, 960, 570, 1013},
                          Case{0, 0, 540, 960, 540, 960}}) {
        int w = 0, h = 0;
        firstWindowSize(c.usableW, c.usableH, c.screenW, c.screenH, w, h);
        EXPECT_EQ(w, c.w) << c.usableW << "x" << c.usableH;
        EXPECT_EQ(h, c.h) << c.usableW << "x" << c.usableH;
    }
}

}  // namespace
}  // namespace tr
