// Games played to their end through real taps on the virtual clock, and what they leave
// behind: the result screen, the stored progress, the stage select brought up to date,
// the way back to the start menu, and the completed picture viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/DataMng.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "progress/CompMng.h"
#include "progress/ResultMng.h"
#include "progress/SlctMng.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/PlayGame.h"

namespace tr::test {
namespace {

std::string key(const char* base, int stage) { return base + std::to_string(stage); }

class ProgressFlow : public ::testing::Test {
protected:
    ProgressFlow() : h({"--service-url", svc.url(), "--site-url", svc.url()}) {}

    bool active(const std::string& name) { return h.find(name) != nullptr; }
    void toStageSelect() {
        ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10)) << "the title never offered start";
        ASSERT_TRUE(h.tap("StartButton"));
        h.run(2.6);
        ASSERT_TRUE(h.tap("StartBtn"));
        ASSERT_TRUE(active("SelectScene"));
    }
    void playToResult() { ASSERT_TRUE(test::playToResult(h)) << "the game stalled"; }
    int tileCovers(int stage) {
        Object* tile = h.find("Stage" + std::to_string(stage));
        int n = 0;
        for (int i = 0; i < 64; ++i)
            n += tile->findChild("Covers/Cover" + std::to_string(i))->getComponent<SpriteRenderer>()->enabled;
        return n;
    }
    // The stored pair of a stage is in the stored format and agrees with itself.
    void expectStoredFormat(PrefStore& p, int stage, int cnt) {
        std::string rec = p.getString(key("recOpenPoint", stage));
        ASSERT_EQ(rec.size(), 127u) << rec;
        for (size_t i = 0; i < rec.size(); ++i) {
            if (i % 2)
                EXPECT_EQ(rec[i], ',') << i;
            else
                EXPECT_TRUE(rec[i] == '0' || rec[i] == '1') << i;
        }
        EXPECT_EQ(p.getInt(key("recOpenCnt", stage)), cnt);
        EXPECT_EQ(std::count(rec.begin(), rec.end(), '1'), cnt);
    }

    HealthyService svc;
    AppHarness h;
};

TEST_F(ProgressFlow, AWonGameIsMergedAndTheStageSelectComesBackUpToDate) {
    h.prefs().setInt("setStageLv", 0);  // the random opponent, so the simple player wins
    toStageSelect();
    ASSERT_TRUE(h.tap("NextBtn"));
    ASSERT_EQ(SlctMng::pageNo, 1);
    ASSERT_TRUE(h.tap("Stage10"));
    EXPECT_EQ(GmMng::stgNo, 10);
    playToResult();

    const int mine = GmMng::score[0], theirs = GmMng::score[1];
    ASSERT_GT(mine, theirs) << "this game was meant to be a win; the opponent or the player changed";
    EXPECT_EQ(std::count(GmMng::recOpenBox.begin(), GmMng::recOpenBox.end(), 1), mine);
    EXPECT_FALSE(GmMng::SelectScene->activeSelf()) << "the stage select hides under the result";
    EXPECT_TRUE(active("GameScene")) << "the game stays under the result";
    expectStoredFormat(h.prefs(), 10, mine);
    EXPECT_TRUE(h.log().contains("no: 10 cnt: " + std::to_string(mine) + "  " +
                                 h.prefs().getString("recOpenPoint10")));
    EXPECT_EQ(h.find("ResultScene/Index")->getComponent<SpriteRenderer>()->sprite,
              h.world().assets().sprite("art/result/win"));
    // The result screen arrives as the end of the game left it: screenshot on disk.
    EXPECT_TRUE(std::filesystem::exists(GmMng::resultShotPath())) << GmMng::resultShotPath();

    ASSERT_TRUE(h.tap("ShareBtn"));
    h.run(0.6);
    ASSERT_EQ(h.share().shared.size(), 1u);
    EXPECT_EQ(h.share().shared[0].message,
              "タンブルのリバーシで遊んだよ！【ステージ11】白" + std::to_string(mine) + " 黒" + std::to_string(theirs) +
                  "で勝ったよ！コンプリートまであと" + std::to_string(64 - mine) +
                  "枚！ #もりのタンブル #Tamble #TambleReversi");
    EXPECT_EQ(h.share().shared[0].imagePath, GmMng::resultShotPath());
    ASSERT_TRUE(h.find("ScreenNotice")) << "the desktop says the message was copied";

    ObjRef select = GmMng::SelectScene;
    ASSERT_TRUE(h.tap("MenuBtn"));
    h.frame();
    // It lingered for seconds over the score row of the next game.
    EXPECT_FALSE(h.find("ScreenNotice")) << "the share's notice went with the result";
    EXPECT_FALSE(active("ResultScene"));
    EXPECT_FALSE(active("GameScene"));
    ASSERT_TRUE(select);
    EXPECT_TRUE(select->activeInHierarchy());
    EXPECT_EQ(GmMng::SelectScene, select) << "the same stage select, not a new one";
    EXPECT_EQ(SlctMng::pageNo, 1);
    EXPECT_TRUE(active("Stage10"));
    EXPECT_EQ(tileCovers(10), 64 - mine);

    // On disk too, as the next start reads it.
    h.restart();
    expectStoredFormat(h.prefs(), 10, mine);
    EXPECT_EQ(std::count(DataMng::openPoint[10].begin(), DataMng::openPoint[10].end(), 1), mine);
}

// Hand-edited progress survives a start and a played game: a record one piece short keeps
// its 62 opened squares, and a count at the largest int is read as 64, so the merge's sum
// cannot overflow (the sanitizer build would stop on it).
TEST_F(ProgressFlow, DamagedProgressSurvivesAStartAndAGame) {
    std::string shortRecord;
    for (int i = 0; i < 63; ++i) shortRecord += std::string(i ? "," : "") + (i < 62 ? "1" : "0");
    h.prefs().setString("recOpenPoint4", shortRecord);
    h.prefs().setInt("recOpenCnt4", 2147483647);
    h.prefs().setInt("setStageLv", 0);
    h.prefs().setInt("setSaveMode", 0);  // store whatever the outcome
    h.restart();
    EXPECT_EQ(h.prefs().getString("recOpenPoint4"), shortRecord) << "not written over at start-up";
    EXPECT_EQ(h.prefs().getInt("recOpenCnt4"), 2147483647);
    EXPECT_EQ(std::count(DataMng::openPoint[4].begin(), DataMng::openPoint[4].end(), 1), 62);
    const auto& lines = h.log().lines;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("recOpenPoint4") != std::string::npos; }),
              1)
        << "one line names the damaged key";

    toStageSelect();
    EXPECT_EQ(tileCovers(4), 2);
    ASSERT_TRUE(h.tap("Stage4"));
    playToResult();
    std::vector<int> open(64, 0);
    for (int i = 0; i < 62; ++i) open[i] = 1;
    for (int i = 0; i < 64; ++i) open[i] |= GmMng::recOpenBox[i];
    EXPECT_EQ(DataMng::openPoint[4], open) << "every square read as opened is kept";
    const std::string rec = h.prefs().getString("recOpenPoint4");
    ASSERT_EQ(rec.size(), 127u) << "written again whole by the merge";
    EXPECT_EQ(h.prefs().getInt("recOpenCnt4"), 64);
}

TEST_F(ProgressFlow, TopBtnLeavesForTheStartMenu) {
    toStageSelect();
    ASSERT_TRUE(h.tap("Stage0"));
    h.run(0.1);
    // The end of a lost game, without playing it.
    GmMng::score = {20, 44};
    ResultMng::GameScene = ObjRef(h.find("GameScene"));
    h.world().instantiate("scenes/ResultScene");
    h.frame();
    ASSERT_TRUE(h.tap("TopBtn"));
    h.frame();
    EXPECT_FALSE(active("ResultScene"));
    EXPECT_FALSE(active("GameScene"));
    EXPECT_FALSE(active("SelectScene"));
    EXPECT_FALSE(GmMng::SelectScene);
    EXPECT_TRUE(active("StartScene"));
    ASSERT_TRUE(h.tap("StartBtn"));
    EXPECT_TRUE(active("SelectScene"));
    EXPECT_EQ(SlctMng::pageNo, 0);
}

// A loss and a draw on a stage with some progress, with both save settings: the result
// screen is opened over a real game screen with the counts of the ended game.
TEST_F(ProgressFlow, LossAndDrawAreStoredOnlyWhenEveryGameCounts) {
    struct Case {
        int saveMode, player, opponent;
        bool stored;
    } cases[] = {{1, 20, 44, false}, {1, 32, 32, false}, {0, 20, 44, true}, {0, 32, 32, true}};
    toStageSelect();
    int cnt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.saveMode) + " " + std::to_string(c.player));
        h.prefs().setInt("setSaveMode", c.saveMode);
        ASSERT_TRUE(h.tap("Stage4"));
        h.run(0.1);
        GmMng::score = {c.player, c.opponent};
        GmMng::recOpenBox.fill(0);
        for (int i = 0; i < c.player; ++i) GmMng::recOpenBox[(i * 5 + c.player) % 64] = 1;
        int fresh = 0;
        for (int i = 0; i < 64; ++i) fresh += GmMng::recOpenBox[i] == 1 && DataMng::openPoint[4][i] == 0;
        ResultMng::GameScene = ObjRef(h.find("GameScene"));
        h.log().lines.clear();
        h.world().instantiate("scenes/ResultScene");
        h.frame();
        if (c.stored) cnt += fresh;
        expectStoredFormat(h.prefs(), 4, cnt);
        bool logged = std::any_of(h.log().lines.begin(), h.log().lines.end(),
                                  [](const std::string& l) { return l.starts_with("no: 4 cnt: "); });
        EXPECT_EQ(logged, c.stored);
        ASSERT_TRUE(h.tap("MenuBtn"));
        h.frame();
        EXPECT_EQ(tileCovers(4), 64 - cnt);
    }
    EXPECT_GT(cnt, 0);
}

TEST_F(ProgressFlow, ACompleteStageOpensItsPictureWhichIgnoresTapsWhileFadingIn) {
    std::string all;
    for (int i = 0; i < 64; ++i) all += i ? ",1" : "1";
    h.prefs().setString("recOpenPoint6", all);
    h.prefs().setInt("recOpenCnt6", 64);
    h.restart();  // the progress is read at start-up
    toStageSelect();
    Object* btn = h.find("CompBtn6");
    ASSERT_NE(btn, nullptr);
    EXPECT_TRUE(btn->getComponent<BoxCollider2D>()->enabled);
    EXPECT_FALSE(h.find("CompBtn5")->getComponent<BoxCollider2D>()->enabled);
    EXPECT_EQ(tileCovers(6), 0);

    ASSERT_TRUE(h.tap("CompBtn6"));
    ASSERT_TRUE(active("CompScene"));
    EXPECT_FALSE(active("GameScene")) << "the completion button is not the tile";
    EXPECT_EQ(CompMng::No, 6);
    EXPECT_EQ(h.find("CompScene/Picture")->getComponent<SpriteRenderer>()->sprite,
              h.world().assets().resourceSprite("6"));
    for (double t : {0.2, 0.5}) {
        h.run(t);
        ASSERT_TRUE(h.tap("CompScene"));
        ASSERT_TRUE(h.tap("CompScene/ShareBtn"));
        EXPECT_TRUE(active("CompScene")) << "closed during the fade";
    }
    h.run(0.6);
    EXPECT_TRUE(h.share().shared.empty()) << "a share started during the fade";

    ASSERT_TRUE(h.tap("CompScene/ShareBtn"));
    ASSERT_TRUE(h.tap("CompScene"));
    EXPECT_TRUE(active("CompScene")) << "closed while the share prepared its screenshot";
    h.run(0.6);
    ASSERT_EQ(h.share().shared.size(), 1u);
    EXPECT_EQ(h.share().shared[0].message,
              "タンブルのリバーシ【ステージ7】コンプリート！ #もりのタンブル #Tamble #TambleReversi");
    EXPECT_EQ(h.share().shared[0].imagePath, h.dataDir() + "/screenshotC.png");
    EXPECT_TRUE(std::filesystem::exists(h.dataDir() + "/screenshotC.png"));

    ASSERT_TRUE(h.tap("CompScene"));
    h.frame();
    EXPECT_FALSE(active("CompScene"));
    EXPECT_TRUE(active("SelectScene"));
}

}  // namespace
}  // namespace tr::test
