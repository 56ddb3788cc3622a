// A screen that changes size while the app runs (a browser page resized, a phone turned,
// split screen): on every screen, the frame after the change is the frame of an app that
// started at the new size, the way back gives the old frame again, and a game resized in
// the middle of its moves goes on to the same result and stored progress.
//
// One app runs at a time (the screens keep class-wide state), so each walk is recorded and
// the walks compared afterwards: the resized app against one that started at each size,
// frame by frame at the same moments.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "game/GmMng.h"
#include "platform/Assets.h"
#include "platform/DrawList.h"
#include "platform/Render.h"
#include "screens/UiMng.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/PlayGame.h"

namespace tr::test::resizeflow {
namespace {

struct Size {
    int w, h;
};

struct Shot {
    std::string screen;
    Size size;
    std::vector<std::string> lines;  // what the frame shows, one drawn thing a line
};

HealthyService& service() {
    static HealthyService svc;
    return svc;
}

std::string rounded(float v) {
    std::ostringstream s;
    s << std::lround(v * 10) / 10.0;
    return s.str();
}

// The frame as the player sees it: every picture, fill and text where it lands, and the
// metrics the screens are placed by.
std::vector<std::string> frameOf(World& w) {
    DrawList list;
    buildDrawList(w, list);
    std::vector<std::string> out;
    for (const DrawCommand& d : list.commands) {
        std::ostringstream s;
        s << d.kind << " " << (d.sprite ? d.sprite->name : "") << " " << rounded(d.rect.x) << "," << rounded(d.rect.y)
          << " " << rounded(d.rect.w) << "x" << rounded(d.rect.h) << " a" << rounded(d.color.a * 100);
        if (d.text) s << " '" << *d.text << "' " << d.size;
        out.push_back(s.str());
    }
    std::ostringstream m;
    m << "camera " << (Camera::main() ? rounded(Camera::main()->orthographicSize * 100) : "none") << " margins "
      << UiMng::addTop << "/" << UiMng::addBot << " safe " << UiMng::safeArea << " scrnHeight "
      << rounded(UiMng::scrnHeight * 1000);
    out.push_back(m.str());
    return out;
}

// One walk through every screen and a whole game, the same taps at the same moments.
// `resize(size)` is the app's own when it is the one that changes size; the others
// pass nothing and stay at the size they started with.
class Walk {
public:
    Walk(Size start, const char* model, std::function<void(AppHarness&, bool other)> resize)
        : start_(start), resize_(std::move(resize)),
          h({"--service-url", service().url(), "--site-url", service().url(), "--screen",
             std::to_string(start.w) + "x" + std::to_string(start.h), "--model", model}) {}

    // At each screen: a frame as it is, the size changed (or not) and a frame, the size
    // back and a frame.
    void check(const std::string& screen) {
        h.run(1.5);  // everything settled: nothing moves while the frames are taken
        take(screen);
        resize_(h, true);
        h.frame();
        take(screen);
        resize_(h, false);
        h.frame();
    }

    void run() {
        // Stage 8 complete (its tile offers the picture), stage 3 with a two-digit count.
        std::string all, some;
        for (int i = 0; i < 64; ++i) all += i ? ",1" : "1", some += i ? (i < 20 ? ",1" : ",0") : "1";
        h.prefs().setString("recOpenPoint8", all);
        h.prefs().setInt("recOpenCnt8", 64);
        h.prefs().setString("recOpenPoint3", some);
        h.prefs().setInt("recOpenCnt3", 20);
        h.prefs().setInt("setStageLv", 0);
        h.prefs().setInt("setSaveMode", 0);
        h.restart();

        ASSERT_TRUE(h.runUntil([&] { return h.find("StartButton") != nullptr; }, 20));
        check("title");
        ASSERT_TRUE(h.tap("PrivacyButton"));
        check("web page panel");
        ASSERT_TRUE(h.tap("CloseBtn"));
        h.run(1);
        ASSERT_TRUE(h.tap("StartButton"));
        h.run(3);
        check("start menu");
        ASSERT_TRUE(h.tap("HowtoBtn"));
        ASSERT_TRUE(h.tap("NextBtn"));
        check("how-to");
        ASSERT_TRUE(h.tap("HowtoCorner/BackBtn"));
        ASSERT_TRUE(h.tap("SettingBtn"));
        check("settings");
        ASSERT_TRUE(h.tap("SettingScene/BackBtn"));
        ASSERT_TRUE(h.tap("StartBtn"));
        check("stage select");
        ASSERT_TRUE(h.tap("NextBtn"));
        ASSERT_TRUE(h.tap("CompBtn8"));
        check("completed picture");
        ASSERT_TRUE(h.tap("CompScene"));
        ASSERT_TRUE(h.tap("PrevBtn"));
        h.run(0.5);

        ASSERT_TRUE(h.tap("Stage0"));
        h.run(2);
        check("game");
        // Sizes change while stones turn and while the computer thinks: the game goes on.
        for (int move = 0; move < 3; ++move) {
            ASSERT_TRUE(h.runUntil([&] { return !legalCells(h).empty(); }, 30));
            ASSERT_TRUE(h.tap("Box" + std::to_string(legalCells(h).front())));
            h.run(0.3);
            resize_(h, true);
            h.run(0.6);
            resize_(h, false);
        }
        check("game, three moves in");
        ASSERT_TRUE(h.tap("GameScene/MenuBtn"));
        check("give-up panel");
        ASSERT_TRUE(h.tap("InstGmObj/No"));
        ASSERT_TRUE(playToResult(h));
        h.run(3);
        check("result");
        ASSERT_TRUE(h.tap("ResultScene/MenuBtn"));
        check("stage select after the game");
        stored = h.prefs().getString("recOpenPoint0") + " " + std::to_string(h.prefs().getInt("recOpenCnt0"));
    }

    void take(const std::string& screen) {
        shots.push_back({screen, {h.world().screenWidth(), h.world().screenHeight()}, frameOf(h.world())});
    }

    Size start_;
    std::function<void(AppHarness&, bool)> resize_;
    AppHarness h;
    std::vector<Shot> shots;
    std::string stored;
};

void expectSameFrames(const Shot& got, const Shot& want, const std::string& what) {
    SCOPED_TRACE(what + ", " + got.screen + " at " + std::to_string(got.size.w) + "x" + std::to_string(got.size.h));
    ASSERT_EQ(got.size.w, want.size.w);
    ASSERT_EQ(got.size.h, want.size.h);
    const size_t n = std::max(got.lines.size(), want.lines.size());
    int shown = 0;
    for (size_t i = 0; i < n && shown < 8; ++i) {
        const std::string g = i < got.lines.size() ? got.lines[i] : "(nothing)";
        const std::string w = i < want.lines.size() ? want.lines[i] : "(nothing)";
        if (g != w) {
            ADD_FAILURE() << "item " << i << ": resized " << g << "\n      started so " << w;
            ++shown;
        }
    }
}

struct Pair {
    Size from, to;
    const char* model;
};

void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.from.w << "x" << p.from.h << " to " << p.to.w << "x" << p.to.h << " " << p.model;
}

class ResizeFlow : public ::testing::TestWithParam<Pair> {};

TEST_P(ResizeFlow, EveryScreenIsLaidOutAsIfStartedAtTheNewSize) {
    const Pair p = GetParam();
    auto none = [](AppHarness&, bool) {};
    Walk resized(p.from, p.model, [&](AppHarness& h, bool other) {
        const Size s = other ? p.to : p.from;
        ASSERT_TRUE(h.app().resizeScreen(s.w, s.h));
    });
    resized.run();
    const std::vector<Shot> got = resized.shots;
    const std::string stored = resized.stored;
    ASSERT_FALSE(HasFatalFailure());

    for (const Size& s : {p.from, p.to}) {
        Walk started(s, p.model, none);
        started.run();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(started.shots.size(), got.size());
        // Shots come in twos at each screen: at the first size, then at the second.
        const size_t first = (s.w == p.from.w && s.h == p.from.h) ? 0 : 1;
        for (size_t i = first; i < got.size(); i += 2)
            expectSameFrames(got[i], started.shots[i], "against an app started at that size");
        EXPECT_EQ(stored, started.stored) << "the resized game did not end as the same game";
    }
}

// A phone turned (its page keeps the portrait game, as large as fits), a phone's page
// opened on a tablet, the 2:3 frame to a tall phone, and an iPad's split screen.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizeFlow,
                         ::testing::Values(Pair{{1080, 2340}, {608, 1080}, "Pixel"},
                                           Pair{{1080, 1920}, {1536, 2048}, "Tablet"},
                                           Pair{{640, 960}, {1440, 3200}, "Pixel"},
                                           Pair{{2048, 2732}, {1014, 2732}, "iPad Pro"}),
                         [](const auto& info) {
                             const Pair& p = info.param;
                             return std::to_string(p.from.w) + "x" + std::to_string(p.from.h) + "_to_" +
                                    std::to_string(p.to.w) + "x" + std::to_string(p.to.h);
                         });

}  // namespace
}  // namespace tr::test::resizeflow
