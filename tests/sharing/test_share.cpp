// The share messages and screenshot paths, and the result share from the result screen.
#include "progress/ProgressFixture.h"
#include "sharing/ShareText.h"

namespace tr::test {
namespace {

// Checks the wording of the share messages and the screenshot paths, first through plain function
// calls and then through the result screen. The fixture fills the game's static state, builds the
// select and result scenes in one world and taps the buttons; what was handed over is read from
// share.shared as virtual time advances. Stage numbers are zero-based in the calls and one higher
// in the text, and the cells left are 64 minus the open count: stage 2 with 52 open reads as stage
// 3 with 12 left.
TEST(ShareText, ResultMessages) {
    const std::string head = "タンブルのリバーシで遊んだよ！【ステージ";
    const std::string tags = "！ #もりのタンブル #Tamble #TambleReversi";
    struct Case {
        const char* what;
        int stage, player, opponent, openCnt;
        std::string message;
    } cases[] = {
        {"the worked example", 2, 40, 24, 52, head + "3】白40 黒24で勝ったよ！コンプリートまであと12枚" + tags},
        {"a draw that completed the stage", 4, 32, 32, 64, head + "5】白32 黒32で引き分け。ステージコンプリート" + tags},
        {"a draw that stored nothing", 4, 32, 32, 40, head + "5】白32 黒32で引き分け。コンプリートまであと24枚" + tags},
        {"a loss", 9, 20, 44, 0, head + "10】白20 黒44で負けちゃった…コンプリートまであと64枚" + tags},
        {"one square to go", 1, 33, 31, 63, head + "2】白33 黒31で勝ったよ！コンプリートまであと1枚" + tags},
        {"stage 0", 0, 64, 0, 64, head + "1】白64 黒0で勝ったよ！ステージコンプリート" + tags},
        {"stage 15", 15, 0, 13, 5, head + "16】白0 黒13で負けちゃった…コンプリートまであと59枚" + tags},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultShareMessage(c.stage, c.player, c.opponent, c.openCnt), c.message) << c.what;
}

TEST(ShareText, CompletionMessages) {
    EXPECT_EQ(compShareMessage(0), "タンブルのリバーシ【ステージ1】コンプリート！ #もりのタンブル #Tamble #TambleReversi");
    EXPECT_EQ(compShareMessage(15), "タンブルのリバーシ【ステージ16】コンプリート！ #もりのタンブル #Tamble #TambleReversi");
}

// The capture name and the path to read back differ: Android captures under a bare file name,
// iPhone under a path relative to its data folder, while compShotPath gives the full path. On any
// other platform both are empty.
TEST(ShareText, CompletionScreenshotByPlatform) {
    DeviceInfo d;
    d.dataDir = "/data/app";
    d.cacheDir = "/cache/app";
    struct Case {
        Platform platform;
        const char *compName, *compPath;
    } cases[] = {
        {Platform::Android, "screenshotC.png", "/data/app/screenshotC.png"},
        {Platform::IPhone, "../Library/Caches/screenshotC.png", "/cache/app/screenshotC.png"},
        {Platform::Other, "", ""},
    };
    for (const Case& c : cases) {
        d.platform = c.platform;
        EXPECT_EQ(compShotCaptureName(d), c.compName);
        EXPECT_EQ(compShotPath(d), c.compPath);
    }
}

class ResultShareTest : public ProgressFixture {
protected:
    // Sets the stage, score and opened cells before ResultScene is instantiated, so the new screen
    // finds them in place, then runs one frame. Each value in mine is an index into recOpenBox;
    // the array is cleared first so cells of an earlier call do not leak in.
    void showResult(int stage, int player, int opponent, const std::vector<int>& mine) {
        select = world->instantiate("scenes/SelectScene");
        Object* game = world->createObject("GameScene");
        ResultMng::GameScene = ObjRef(game);
        GmMng::stgNo = stage;
        GmMng::score = {player, opponent};
        GmMng::recOpenBox.fill(0);
        for (int c : mine) GmMng::recOpenBox[c] = 1;
        result = world->instantiate("scenes/ResultScene");
        world->frame();
    }
    Object* select = nullptr;
    Object* result = nullptr;
};

// Half-open range: cells(0, 52) gives the 52 indexes 0 to 51, and from >= to gives none.
std::vector<int> cells(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(ResultShareTest, HandsOverHalfASecondLaterWithTheMergedCount) {
    openFirst(2, 12);
    // The 52 cells of this game overlap the ones opened before, and the expected text says 64 - 52
    // = 12 left. Adding 12 and 52 instead of merging them would give 64 and a completed stage.
    showResult(2, 40, 24, cells(0, 52));
    // Raised by hand so that the check after the hand-over proves the share lowers it.
    CmnMng::processFlag = true;
    LogCapture log;
    tap("ShareBtn");
    // The two runs bracket the half second: nothing may be shared after 0.45 s, and the share must
    // be there by about 0.55 s.
    world->runFor(0.45);
    EXPECT_TRUE(share.shared.empty());
    world->runFor(0.1);
    ASSERT_EQ(share.shared.size(), 1u);
    const std::string msg =
        "タンブルのリバーシで遊んだよ！【ステージ3】白40 黒24で勝ったよ！コンプリートまであと12枚！ #もりのタンブル #Tamble "
        "#TambleReversi";
    EXPECT_EQ(share.shared[0].message, msg);
    EXPECT_EQ(share.shared[0].link, "https://share.example.com/tr");
    EXPECT_EQ(share.shared[0].imagePath, svc.device.dataDir + "/screenshotR.png");
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_TRUE(log.contains("share: " + msg + " | https://share.example.com/tr | " + svc.device.dataDir +
                             "/screenshotR.png"));
    EXPECT_TRUE(shots.taken.empty()) << "the result screenshot was taken when the game ended";
}

// What was missing before the game still counts when a draw or a loss stores nothing.
TEST_F(ResultShareTest, CompletionTextFollowsWhatWasStored) {
    struct Case {
        int saveMode, player, opponent;
        const char* tail;
    } cases[] = {
        {0, 32, 32, "で引き分け。ステージコンプリート！"},
        {1, 32, 32, "で引き分け。コンプリートまであと4枚！"},
        {1, 20, 44, "で負けちゃった…コンプリートまであと4枚！"},
        {0, 20, 44, "で負けちゃった…ステージコンプリート！"},
    };
    // Save mode 0 counts this game's cells even after a draw or a loss; with mode 1 the same
    // results leave the four cells missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        resetProgress();
        openFirst(6, 60);
        prefs->setInt("setSaveMode", c.saveMode);
        share.shared.clear();
        // Gives the player as many cells as the score says, ending at cell 63: a score of 32 gives
        // cells 32 to 63, a score of 20 gives 44 to 63. Either way the four cells beyond the first
        // 60 are included, so storing them completes the stage.
        showResult(6, c.player, c.opponent, cells(60 - c.player + 4, 64));
        tap("ShareBtn");
        world->runFor(0.6);
        ASSERT_EQ(share.shared.size(), 1u);
        EXPECT_NE(share.shared[0].message.find(c.tail), std::string::npos) << share.shared[0].message;
        // showResult overwrites both pointers, so the screens are destroyed here; otherwise those
        // of earlier cases would pile up in the same world.
        world->destroy(result);
        world->destroy(select);
        world->frame();
    }
}

TEST_F(ResultShareTest, EveryTapIsItsOwnShare) {
    showResult(0, 40, 24, {});
    tap("ShareBtn");
    world->runFor(0.2);
    tap("ShareBtn");
    // Ends about 0.8 s after the first tap and 0.6 s after the second, so both waits are over and
    // a swallowed or merged tap would show as a count of 1.
    world->runFor(0.6);
    EXPECT_EQ(share.shared.size(), 2u);
}

// The share is the player's request: leaving the screen during its wait hands it over at
// once, and only once.
TEST_F(ResultShareTest, LeavingDuringTheWaitStillShares) {
    for (const char* leave : {"MenuBtn", "TopBtn"}) {
        SCOPED_TRACE(leave);
        resetProgress();
        share.shared.clear();
        showResult(0, 40, 24, cells(0, 40));
        CmnMng::processFlag = true;
        // Taken before leaving, because an ObjRef tests false once its object is gone, while the
        // raw result pointer would just dangle.
        ObjRef screen(result), stageSelect(select);
        tap("ShareBtn");
        world->runFor(0.2);
        tap(leave);
        world->frame();
        ASSERT_FALSE(screen) << "the result screen is gone";
        ASSERT_EQ(share.shared.size(), 1u);
        EXPECT_NE(share.shared[0].message.find("白40 黒24で勝ったよ！コンプリートまであと24枚"), std::string::npos)
            << share.shared[0].message;
        EXPECT_EQ(share.shared[0].imagePath, svc.device.dataDir + "/screenshotR.png");
        EXPECT_FALSE(CmnMng::processFlag);
        // Runs well past the original half second, so a timer that survived the screen would show
        // up as a second share.
        world->runFor(1.0);
        EXPECT_EQ(share.shared.size(), 1u) << "not a second time";
        world->destroy(stageSelect);
        world->frame();
    }
    // Share and leave in one burst of taps.
    resetProgress();
    share.shared.clear();
    showResult(0, 40, 24, {});
    ObjRef screen(result);
    // queueColliderTap returns an empty string on success. No frame runs between the two calls, so
    // the next one delivers both taps together.
    for (const char* name : {"ShareBtn", "MenuBtn"}) ASSERT_EQ(queueColliderTap(*world, world->findLatest(name)), "");
    world->frame();
    EXPECT_FALSE(screen);
    world->runFor(1.0);
    EXPECT_EQ(share.shared.size(), 1u);
}

// A count stored ahead of its flags is what the message counts from.
TEST_F(ResultShareTest, CountsFromTheStoredCount) {
    openFirst(5, 58);
    // The count says 63 while only 58 cells were opened, and this game's cells 0 to 39 add nothing
    // new. One cell left therefore comes from 64 - 63; counting the flags would give 6.
    prefs->setInt("recOpenCnt5", 63);
    showResult(5, 40, 24, cells(0, 40));
    tap("ShareBtn");
    world->runFor(0.6);
    ASSERT_EQ(share.shared.size(), 1u);
    EXPECT_NE(share.shared[0].message.find("コンプリートまであと1枚！"), std::string::npos) << share.shared[0].message;
}

// Unlike the completion screenshot, whose path is empty on other platforms, the result screenshot
// falls back to the data folder there.
TEST_F(ResultShareTest, ImagePathByPlatform) {
    struct Case {
        Platform platform;
        std::string path;
    } cases[] = {
        {Platform::Android, svc.device.dataDir + "/screenshotR.png"},
        {Platform::IPhone, svc.device.cacheDir + "/screenshotR.png"},
        {Platform::Other, svc.device.dataDir + "/screenshotR.png"},
    };
    for (const Case& c : cases) {
        svc.device.platform = c.platform;
        share.shared.clear();
        showResult(0, 40, 24, {});
        tap("ShareBtn");
        world->runFor(0.6);
        ASSERT_EQ(share.shared.size(), 1u);
        EXPECT_EQ(share.shared[0].imagePath, c.path);
        world->destroy(result);
        world->destroy(select);
        world->frame();
    }
}

}  // namespace
}  // namespace tr::test
