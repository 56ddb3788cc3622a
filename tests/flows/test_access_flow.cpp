// The screen in words (app/AccessTree.h), headless: every control a finger reaches is in
// the view with its name, the board is a grid of cells with their stones, a tap through the
// view goes through the game's input, what happens in a game is said, and the view is made
// again only when the screen changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/AccessText.h"
#include "app/AccessTree.h"
#include "common/PrefKeys.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "platform/Focus.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/PlayGame.h"

namespace tr::test {
namespace {

using Kind = AccessItem::Kind;

// Every item of the view, nested ones too.
void eachItem(const std::vector<AccessItem>& items, const std::function<void(const AccessItem&)>& fn) {
    for (const auto& a : items) {
        fn(a);
        eachItem(a.children, fn);
    }
}
const AccessItem* byLabel(const AccessView& v, const std::string& label) {
    const AccessItem* got = nullptr;
    eachItem(v.items, [&](const AccessItem& a) {
        if (!got && a.label == label) got = &a;
    });
    return got;
}
std::vector<std::string> labels(const AccessView& v, Kind kind) {
    std::vector<std::string> out;
    eachItem(v.items, [&](const AccessItem& a) {
        if (a.kind == kind) out.push_back(a.label);
    });
    return out;
}
const AccessItem* grid(const AccessView& v) {
    for (const auto& a : v.items)
        if (a.kind == Kind::Grid) return &a;
    return nullptr;
}

class AccessFlow : public ::testing::Test {
protected:
    explicit AccessFlow(const char* language = "en")
        : h({"--service-url", svc.url(), "--site-url", svc.url(), "--language", language}), w(h.app()) {}
    // A frame's look: what was said goes to `said`.
    bool look() {
        std::vector<std::string> now;
        const bool changed = w.afterFrame(now);
        said.insert(said.end(), now.begin(), now.end());
        return changed;
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            h.frame();
            look();
        }
    }
    bool tapLabel(const std::string& label) {
        const AccessItem* a = byLabel(w.view(), label);
        if (!a || !w.tap(a->key, false)) return false;
        h.frame();  // the tap lands in the next frame's input
        look();
        return true;
    }
    // Taps through the view: each label, then its wait.
    void through(std::initializer_list<std::pair<std::string, double>> steps) {
        for (const auto& [label, wait] : steps) {
            ASSERT_TRUE(tapLabel(label)) << "no control " << label << " in " << w.json();
            run(wait);
        }
    }
    void toStart() {
        run(3);
        through({{"Start", 3}});
        ASSERT_EQ(w.view().screen, "start");
    }
    void toGame() {
        toStart();
        through({{"Start a game", 1.5}, {"Stage 1, 0 of 64 squares opened", 2}});
        ASSERT_EQ(w.view().screen, "game");
    }
    // The controls a finger reaches now that the view leaves out.
    std::vector<std::string> missing() {
        std::set<const Object*> inView;
        eachItem(w.view().items, [&](const AccessItem& a) { inView.insert(a.object.get()); });
        std::vector<std::string> out;
        for (const auto& t : h.app().focus().targets())
            if (!inView.count(t.object.get())) out.push_back(t.object->name());
        return out;
    }

    HealthyService svc;
    AppHarness h;
    AccessWatcher w;
    std::vector<std::string> said;
};

TEST_F(AccessFlow, EveryScreenNamesEveryControlAFingerReaches) {
    struct Step {
        const char* tap;  // a label to tap first, "" for none
        double wait;
        const char* screen;
        std::vector<std::string> controls;  // labels that must be there, in reading order
    };
    const Step steps[] = {
        {"", 3, "title", {"Start", "Privacy policy", "Contact us (mail)"}},
        {"Start", 3, "start", {"Start a game", "How to play", "Settings", "Sound", "More apps (opens in the browser)",
                               "Tamble's site (opens in the browser)"}},
        {"How to play", 1, "howto", {"Back", "Next page"}},
        {"Next page", 0.5, "howto", {"Back", "Previous page", "Next page"}},
        {"Back", 1, "start", {"Start a game"}},
        {"Settings", 1, "settings", {"Weak", "Normal", "Strong", "On", "Off", "On", "Off", "On", "Off", "Back"}},
        {"Back", 1, "start", {"Start a game"}},
        {"Start a game", 1.5, "select", {"Stage 1, 0 of 64 squares opened", "Stage 2, 0 of 64 squares opened",
                                         "Stage 8, 0 of 64 squares opened", "Back", "Next page"}},
        {"Next page", 0.5, "select", {"Stage 9, 0 of 64 squares opened", "Stage 16, 0 of 64 squares opened", "Back",
                                      "Previous page"}},
        {"Previous page", 0.5, "select", {"Stage 1, 0 of 64 squares opened"}},
        {"Stage 1, 0 of 64 squares opened", 2, "game", {"Menu"}},
        {"Menu", 0.5, "game", {"Yes, give up", "No, play on"}},
        {"No, play on", 0.5, "game", {"Menu"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after ") + (s.tap[0] ? s.tap : "the start") + " on " + s.screen);
        if (s.tap[0]) ASSERT_TRUE(tapLabel(s.tap)) << "no control " << s.tap << " in " << w.json();
        run(s.wait);
        EXPECT_EQ(w.view().screen, s.screen);
        EXPECT_EQ(missing(), std::vector<std::string>{}) << w.json();
        // In reading order: each one after the one before.
        std::vector<std::string> all;
        eachItem(w.view().items, [&](const AccessItem& a) {
            if (a.kind == Kind::Button) all.push_back(a.label);
        });
        auto at = all.begin();
        for (const auto& c : s.controls) {
            at = std::find(at, all.end(), c);
            EXPECT_NE(at, all.end()) << c << " missing or out of order in " << w.json();
            if (at == all.end()) break;
            ++at;
        }
    }
}

TEST_F(AccessFlow, TheBoardIsAGridOfItsCellsWithTheirStones) {
    toGame();
    const AccessItem* g = grid(w.view());
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->children.size(), 64u);
    struct Cell {
        int n;
        const char* label;
    };
    // The first position: the four cells a first move may take, the four stones.
    const Cell cells[] = {{0, "a1, empty"},
                          {20, "e3, empty, you can play here"},
                          {27, "d4, white (yours)"},
                          {28, "e4, black (the computer's)"},
                          {43, "d6, empty, you can play here"},
                          {63, "h8, empty"}};
    for (const auto& c : cells) {
        const AccessItem& a = g->children[c.n];
        EXPECT_EQ(a.label, c.label);
        EXPECT_EQ(a.row, c.n / 8);
        EXPECT_EQ(a.column, c.n % 8);
        EXPECT_EQ(a.object->name(), "Box" + std::to_string(c.n));
    }
    EXPECT_EQ(labels(w.view(), Kind::Text), (std::vector<std::string>{"You 2, computer 2", "Your turn"}));
    // Cells lie over their squares: a1 at the top left, h8 at the bottom right, all one size.
    const Rect a1 = g->children[0].rect, h8 = g->children[63].rect;
    EXPECT_LT(a1.x, h8.x);
    EXPECT_LT(a1.y, h8.y);
    EXPECT_NEAR(a1.w, h8.w, 1);
    EXPECT_GT(a1.w, 50);

    // A move: the cell takes the stone through the game's own tap, and its square stays a
    // square while the turned stones narrow.
    ASSERT_TRUE(w.tap(g->children[20].key, false));
    run(0.3);
    const AccessItem* after = grid(w.view());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->children[20].label, "e3, white (yours)");
    EXPECT_EQ(after->children[28].label, "e4, white (yours)");
    EXPECT_NEAR(after->children[28].rect.w, a1.w, 1) << "a turned stone's cell keeps its square";
    // The desktop's ring reaches it too.
    int cellsInReach = 0;
    for (const auto& t : h.app().focus().targets()) cellsInReach += t.object->getComponent<BoxMng>() ? 1 : 0;
    EXPECT_EQ(cellsInReach, 64);
}

TEST_F(AccessFlow, WhatCannotBeTappedNowIsNotTappedThroughTheView) {
    toStart();
    ASSERT_TRUE(tapLabel("Settings"));
    run(1);
    const AccessItem* normal = byLabel(w.view(), "Normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_FALSE(normal->enabled) << "the chosen strength takes no tap";
    EXPECT_EQ(normal->pressed, 1);
    EXPECT_FALSE(w.tap(normal->key, false));
    EXPECT_FALSE(w.tap("no/such/control", false));
    // The other choice does, and the choice moves to it.
    ASSERT_TRUE(tapLabel("Strong"));
    run(0.2);
    EXPECT_EQ(pref::setStageLv.get(), 2);
    EXPECT_EQ(byLabel(w.view(), "Strong")->pressed, 1);
    EXPECT_EQ(byLabel(w.view(), "Normal")->pressed, 0);
    EXPECT_TRUE(byLabel(w.view(), "Normal")->enabled);

    through({{"Back", 1}, {"Start a game", 1.5}, {"Stage 1, 0 of 64 squares opened", 2}});
    const AccessItem* g = grid(w.view());
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(w.tap(g->children[0].key, false)) << "a1 is no move";
    EXPECT_EQ(GmMng::mng->box(0)->Stone, 0);
    // While the board is under the give-up question, it is out of the view.
    ASSERT_TRUE(tapLabel("Menu"));
    run(0.5);
    EXPECT_EQ(grid(w.view()), nullptr);
    EXPECT_EQ(w.view().items.size() > 1 ? w.view().items[1].kind : Kind::Text, Kind::Dialog);
}

TEST_F(AccessFlow, AWholeGameThroughTheViewSaysEachMoveAndTheResult) {
    pref::setSaveMode.set(0);  // every finished game stores its squares
    toGame();
    said.clear();
    int moves = 0;
    // Looks a quarter second apart until the result, 200 s of game time at most.
    for (int i = 0; i < 800 && w.view().screen == "game"; ++i) {
        const AccessItem* g = grid(w.view());
        const AccessItem* cell = nullptr;
        if (g)
            for (const auto& c : g->children)
                if (c.enabled && !cell) cell = &c;
        if (!cell) {
            run(0.25);
            continue;
        }
        const std::string name = access::cellName(cell->row * 8 + cell->column);
        ASSERT_TRUE(w.tap(cell->key, false));
        h.frame();
        look();
        ++moves;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back().rfind("You: " + name + ", ", 0), 0u) << said.back();
        run(2.2);
    }
    run(6);
    ASSERT_EQ(w.view().screen, "result") << w.json();
    EXPECT_GT(moves, 4);
    const std::string result = access::resultText(GmMng::score[0], GmMng::score[1], false);
    EXPECT_NE(byLabel(w.view(), result), nullptr) << w.json();
    EXPECT_EQ(std::count(said.begin(), said.end(), result), 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), std::string("Game over")), 1);
    const bool computerMoved = std::any_of(said.begin(), said.end(), [](const std::string& s) { return s.rfind("Computer: ", 0) == 0; });
    EXPECT_TRUE(computerMoved);
    // What was said of the last position is what is stored.
    EXPECT_EQ(h.prefs().getInt("recOpenCnt0"), GmMng::score[0]);
    const auto buttons = labels(w.view(), Kind::Button);
    for (const char* c : {"Share", "To the top", "More apps (opens in the browser)", "To the stages"})
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), c), buttons.end()) << c << " in " << w.json();
    EXPECT_EQ(grid(w.view()), nullptr) << "the board lies under the result";
}

TEST_F(AccessFlow, TheViewIsMadeAgainOnlyWhenTheScreenChanges) {
    toGame();
    int changes = 0;
    for (int i = 0; i < 120; ++i) {
        h.frame();
        changes += look() ? 1 : 0;
    }
    EXPECT_EQ(changes, 0) << "two seconds of the same screen";
    const AccessItem* g = grid(w.view());
    ASSERT_TRUE(w.tap(g->children[20].key, false));
    // The move, the stones turning (0.5 s), the computer's turn and its move, every frame.
    int frames = 0;
    changes = look() ? 1 : 0;
    for (; frames < 90; ++frames) {
        h.frame();
        changes += look() ? 1 : 0;
    }
    EXPECT_GE(changes, 2);
    EXPECT_LE(changes, 5) << "the view follows the moves, not the frames of their animations";
}

TEST_F(AccessFlow, TheFocusRingAndThePagesFocusFollowEachOther) {
    toStart();
    const std::string how = byLabel(w.view(), "How to play")->key;
    ASSERT_TRUE(w.focus(how));
    h.frame();
    look();
    FocusNavigator& f = h.app().focus();
    ASSERT_TRUE(f.visible());
    EXPECT_EQ(f.focused()->name(), "HowtoBtn");
    EXPECT_EQ(w.view().focus, how) << "the view says where the ring is";
    // A key moves the ring; the view says so (the page moves its focus there).
    ASSERT_TRUE(h.app().key("down"));
    h.frame();
    look();
    EXPECT_EQ(f.focused()->name(), "SettingBtn");
    EXPECT_EQ(w.view().focus, byLabel(w.view(), "Settings")->key);
    // A tap by key keeps the ring; a finger's drops it.
    ASSERT_TRUE(w.tap(byLabel(w.view(), "Settings")->key, true));
    EXPECT_TRUE(f.visible());
    run(1);
    ASSERT_TRUE(tapLabel("Back"));
    EXPECT_FALSE(f.visible());
}

TEST_F(AccessFlow, TheWebPagePanelIsNamedByItsTitle) {
    run(3);
    ASSERT_TRUE(tapLabel("Privacy policy"));
    run(1);
    ASSERT_EQ(w.view().screen, "page");
    EXPECT_EQ(w.view().items.front().kind, Kind::Heading);
    EXPECT_EQ(w.view().items.front().label, "PRIVACY POLICY");
    EXPECT_EQ(labels(w.view(), Kind::Frame), std::vector<std::string>{"PRIVACY POLICY"});
    EXPECT_EQ(labels(w.view(), Kind::Button), std::vector<std::string>{"Close"}) << "the title's controls are under it";
    ASSERT_TRUE(tapLabel("Close"));
    run(1);
    EXPECT_EQ(w.view().screen, "title");
}

class AccessFlowJa : public AccessFlow {
protected:
    AccessFlowJa() : AccessFlow("ja") {}
};

TEST_F(AccessFlowJa, SaysItInJapanese) {
    run(3);
    EXPECT_EQ(w.view().language, "ja");
    EXPECT_NE(byLabel(w.view(), "スタート"), nullptr) << w.json();
    through({{"スタート", 3}, {"ゲームスタート", 1.5}, {"ステージ 1、0/64 マス ひらいた", 2}});
    EXPECT_EQ(grid(w.view())->children[20].label, "e3、あき、ここに おけます");
    said.clear();
    ASSERT_TRUE(w.tap(grid(w.view())->children[20].key, false));
    h.frame();
    look();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "あなた：e3、1こ ひっくりかえった。あなた 4、あいて 1");
}

TEST_F(AccessFlow, ACompleteStageSaysSoAndItsPictureClosesByItsButton) {
    std::string all;
    for (int i = 0; i < 64; ++i) all += i ? ",1" : "1";
    h.prefs().setString("recOpenPoint0", all);
    h.prefs().setInt("recOpenCnt0", 64);
    h.restart();  // the progress is read at start-up
    w = AccessWatcher(h.app());
    toStart();
    through({{"Start a game", 1.5}});
    EXPECT_NE(byLabel(w.view(), "Stage 1, 64 of 64 squares opened, complete"), nullptr) << w.json();
    EXPECT_EQ(byLabel(w.view(), "View the picture of stage 2"), nullptr) << "an incomplete stage has none";
    through({{"View the picture of stage 1", 1.5}});  // it fades in, taking no tap meanwhile
    ASSERT_EQ(w.view().screen, "picture");
    EXPECT_EQ(w.view().items.front().label, "The picture of stage 1, complete!");
    EXPECT_EQ(labels(w.view(), Kind::Button), (std::vector<std::string>{"Close", "Share"}));
    EXPECT_EQ(labels(w.view(), Kind::Text), std::vector<std::string>{"Tap to close"});
    through({{"Close", 0.5}});
    EXPECT_EQ(w.view().screen, "select") << "the close control is the picture, not its share button";
}

// No service: the start-up checks end in the no-network alert, a dialog with its text.
TEST(AccessAlert, TheNoNetworkAlertIsADialogWithItsTextAndRetry) {
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        AppHarness h({"--language", language});
        AccessWatcher w(h.app());
        std::vector<std::string> said;
        h.run(3);
        w.afterFrame(said);
        ASSERT_EQ(w.view().screen, "alert") << w.json();
        const AccessItem& d = w.view().items.front();
        ASSERT_EQ(d.kind, Kind::Dialog);
        const bool ja = std::string(language) == "ja";
        EXPECT_EQ(d.label, ja ? "通信エラー" : "No Network Connection");
        EXPECT_NE(d.description.find(ja ? "サーバーに接続できませんでした" : "Can't connect to the server."), std::string::npos);
        ASSERT_EQ(d.children.size(), 1u);
        EXPECT_EQ(d.children[0].label, ja ? "再試行" : "Retry");
        // Nothing behind the alert takes a tap, so nothing else is in the view.
        EXPECT_EQ(labels(w.view(), Kind::Button).size(), 1u) << w.json();
    }
}

TEST(AccessSaid, WhatHappensBetweenTwoLooks) {
    using Seen = AccessWatcher::Seen;
    auto board = [](std::initializer_list<std::pair<int, int>> stones, int turn, int notice = -1) {
        Seen s;
        s.screen = "game";
        s.board = true;
        s.stones[27] = s.stones[36] = 1;
        s.stones[28] = s.stones[35] = 2;
        for (auto [n, v] : stones) s.stones[n] = v;
        s.turn = turn;
        s.notice = notice;
        return s;
    };
    Seen start = board({}, 0), none;
    Seen result;
    result.screen = "result";
    result.result[0] = 40, result.result[1] = 24;
    struct Case {
        const char* what;
        Seen was, now;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"the board comes: whose turn", none, start, {"Your turn"}},
        {"nothing changed", start, start, {}},
        {"the player's move turns one", start, board({{20, 1}, {28, 1}}, 0), {"You: e3, 1 stone turned. You 4, computer 1"}},
        {"the computer's move turns two, then its turn ends",
         board({{20, 1}, {28, 1}}, 1),
         board({{20, 2}, {19, 2}, {27, 2}, {28, 1}}, 0),
         {"Computer: d3, 2 stones turned. You 2, computer 4", "Your turn"}},
        {"the player passes", start, board({}, 0, 0), {"Pass: you have no square to play on"}},
        {"the computer passes", board({}, 0), board({}, 1, 0), {"Pass: the computer has no square to play on"}},
        {"game over", board({}, 1), board({}, -1, 1), {"Game over"}},
        {"a new game on the same screen is no move", board({{20, 1}, {28, 1}, {19, 2}}, 0), start, {}},
        {"the result", start, result, {"You won! You 40, computer 24"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AccessWatcher::happened(c.was, c.now, false), c.said);
    }
    Seen noted = start;
    noted.notes = "Copied to the clipboard";
    EXPECT_EQ(AccessWatcher::happened(start, noted, false), std::vector<std::string>{"Copied to the clipboard"});
    EXPECT_EQ(AccessWatcher::happened(noted, noted, false), std::vector<std::string>{});
}

}  // namespace
}  // namespace tr::test
