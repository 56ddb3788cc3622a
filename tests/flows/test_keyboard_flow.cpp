// Keyboard play, headless: the focus ring walks the front screen's controls, the keys tap
// through the same path as a finger, and a whole game is played by `key` commands alone.
#include <gtest/gtest.h>

#include "app/Script.h"
#include "game/GmMng.h"
#include "platform/Focus.h"
#include "platform/Ui.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"

namespace tr::test {
namespace {

// Title to a game on the first stage: the first key of a screen shows the ring, the
// next ones move it.
const char* kToFirstStage =
    "wait 3\n"
    "key return\nkey return\n"  // the title's start
    "wait 3\n"
    "key down\nkey return\n"  // the start menu's start
    "wait 1.5\n"
    "key up\nkey up\nkey up\nkey left\nkey return\n"  // the top left tile
    "wait 2\n";

// Every cell, a1 to h8, in one burst: the first legal one takes the move, the rest are
// refused until the next turn; then the time a move and the computer's answer take.
std::string everyCellThenWait(int turns) {
    std::string s;
    for (int t = 0; t < turns; ++t) {
        for (char c = 'a'; c <= 'h'; ++c)
            for (char r = '1'; r <= '8'; ++r) s += std::string("key ") + c + "\nkey " + r + "\n";
        s += "wait 2.1\n";
    }
    return s;
}

class KeyboardFlow : public ::testing::Test {
protected:
    KeyboardFlow() : h({"--service-url", svc.url(), "--site-url", svc.url()}) {}
    int runScript(const std::string& text) {
        std::vector<ScriptCommand> script;
        std::string err;
        EXPECT_TRUE(parseScript(text, script, err)) << err;
        return h.app().runHeadless(script);
    }
    HealthyService svc;
    AppHarness h;
};

TEST_F(KeyboardFlow, AWholeGameByKeysAloneEndsInTheStoredResult) {
    h.prefs().setInt("setSaveMode", 0);  // every finished game stores its squares
    ASSERT_EQ(runScript(std::string(kToFirstStage) + everyCellThenWait(40) + "wait 4\n"), 0);
    ASSERT_NE(h.find("ResultScene"), nullptr) << "the game never reached its result";
    EXPECT_EQ(GmMng::stgNo, 0);
    const int white = GmMng::score[0];
    EXPECT_GT(white, 0);
    EXPECT_EQ(GmMng::score[0] + GmMng::score[1] <= 64, true);
    EXPECT_EQ(h.prefs().getInt("recOpenCnt0"), white) << "the squares held at the end are stored";
}

TEST_F(KeyboardFlow, RingWalksTheBoardAsAGridAndHidesOnATouch) {
    ASSERT_EQ(runScript(std::string(kToFirstStage)), 0);
    ASSERT_NE(h.find("GameScene"), nullptr);
    FocusNavigator& f = h.app().focus();
    EXPECT_FALSE(f.visible()) << "the tile that started the game went under the game screen";

    ASSERT_TRUE(h.app().key("d"));
    ASSERT_TRUE(h.app().key("5"));
    h.frame();
    ASSERT_TRUE(f.visible());
    ASSERT_NE(f.focused(), nullptr);
    EXPECT_EQ(f.focused()->name(), "Box35") << "d5: fourth column, fifth row, whatever its stone";

    struct Step {
        const char* key;
        const char* cell;
    };
    const Step walk[] = {{"right", "Box36"}, {"right", "Box37"}, {"up", "Box29"},
                         {"left", "Box28"}, {"down", "Box36"}, {"down", "Box44"}};
    for (const auto& s : walk) {
        h.app().key(s.key);
        h.frame();
        ASSERT_NE(f.focused(), nullptr) << s.key;
        EXPECT_EQ(f.focused()->name(), s.cell) << "after " << s.key;
    }
    Object* ring = h.find("FocusRing");
    ASSERT_NE(ring, nullptr) << "the ring is drawn";
    EXPECT_EQ(ring->children().size(), 8u);

    h.tapAt(5, 5);
    EXPECT_FALSE(f.visible()) << "a touch hides the ring";
    EXPECT_EQ(h.find("FocusRing"), nullptr);
}

// The ring used to start on the tile nearest the middle (the third), so the first "down"
// seemed to skip a row; it starts on the page's first stage, and walks the grid from there.
TEST_F(KeyboardFlow, OnTheStageSelectTheRingStartsOnThePagesFirstStage) {
    ASSERT_EQ(runScript("wait 3\nkey return\nkey return\nwait 3\nkey down\nkey return\nwait 1.5\n"), 0);
    ASSERT_NE(h.find("SelectScene"), nullptr);
    FocusNavigator& f = h.app().focus();
    struct Step { const char* key; const char* tile; };
    const Step walk[] = {{"down", "Stage0"}, {"down", "Stage2"}, {"right", "Stage3"}, {"down", "Stage5"}};
    for (const auto& s : walk) {
        h.app().key(s.key);
        h.frame();
        ASSERT_NE(f.focused(), nullptr) << s.key;
        EXPECT_EQ(f.focused()->name(), s.tile) << "after " << s.key;
    }
    // The second page starts on its own first stage.
    h.tapAt(5, 5);
    ASSERT_TRUE(h.tap("NextBtn"));
    h.run(0.2);
    h.app().key("up");
    h.frame();
    ASSERT_NE(f.focused(), nullptr);
    EXPECT_EQ(f.focused()->name(), "Stage8");
}

TEST_F(KeyboardFlow, ReturnTapsTheFocusedControlAndTheFirstKeyOnlyShowsTheRing) {
    ASSERT_TRUE(h.runUntil([&] { return h.find("StartButton") != nullptr; }, 10));
    FocusNavigator& f = h.app().focus();
    h.app().key("return");
    h.frame();
    ASSERT_TRUE(f.visible());
    EXPECT_EQ(f.focused()->name(), "StartButton");
    EXPECT_NE(h.find("StartButton"), nullptr) << "nothing tapped unseen";
    h.app().key("space");
    h.frame();
    EXPECT_NE(h.find("StartScene"), nullptr) << "space taps as return does";
}

TEST(KeyNames, EveryScriptNameIsAKeyAndOthersAreNot) {
    for (const auto& n : navKeyNames()) EXPECT_TRUE(navKeyFromName(n).has_value()) << n;
    struct Case {
        const char* name;
        NavKey::Kind kind;
        int index;
    };
    const Case cases[] = {{"a", NavKey::Column, 0}, {"h", NavKey::Column, 7}, {"1", NavKey::Row, 0},
                          {"8", NavKey::Row, 7},    {"pad-a", NavKey::Activate, 0}, {"pad-b", NavKey::Back, 0},
                          {"pad-up", NavKey::Up, 0}, {"space", NavKey::Activate, 0}};
    for (const auto& c : cases) {
        auto k = navKeyFromName(c.name);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->kind, c.kind) << c.name;
        EXPECT_EQ(k->index, c.index) << c.name;
    }
    for (const char* bad : {"i", "9", "0", "A", "Return", "pad-x", ""}) EXPECT_FALSE(navKeyFromName(bad)) << bad;
}

}  // namespace
}  // namespace tr::test
