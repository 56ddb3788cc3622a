// The completed picture viewer: the fade-in that keeps taps out, the closing tap, and
// the completion share with its screenshot.
#include "ProgressFixture.h"
#include "progress/CompMng.h"

namespace tr::test {
namespace {

class CompTest : public ProgressFixture {
protected:
    // Sets the stage number before the scene is made, because the viewer picks its picture from
    // it, then runs one frame. The viewer is also kept in the member, so a test that opens several
    // must destroy each one before the pointer is replaced.
    Object* open(int stage) {
        CompMng::No = stage;
        viewer = world->instantiate("scenes/CompScene");
        world->frame();
        return viewer;
    }
    Object* viewer = nullptr;
};

TEST_F(CompTest, ShowsTheStagesPicture) {
    for (int stage : {0, 7, 15}) {
        SCOPED_TRACE(stage);
        open(stage);
        auto* mng = viewer->getComponent<CompMng>();
        ASSERT_TRUE(mng->Image);
        EXPECT_EQ(mng->Image->sprite, world->assets().resourceSprite(std::to_string(stage)));
        EXPECT_EQ(mng->Image->sprite->name, "resources/" + std::to_string(stage));
        world->destroy(viewer);
        world->frame();
    }
}

TEST_F(CompTest, FadesInOverOneSecondIgnoringTapsThenClosesOnATap) {
    open(3);
    // The reference turns false once the object is destroyed, which the raw pointer cannot show.
    ObjRef v(viewer);
    // This local hides the fixture's share recorder, hence this->share further down.
    auto* share = viewer->findChild("ShareBtn")->getComponent<SpriteRenderer>();
    EXPECT_FALSE(CompMng::click);
    EXPECT_LT(share->color.a, 0.2f);

    world->runFor(0.5);
    // Linear: half way through the second, half way to opaque.
    EXPECT_NEAR(viewer->findChild("Picture")->getComponent<SpriteRenderer>()->color.a, 0.5f, 0.05f);
    tapObject(viewer);
    tap("ShareBtn");
    EXPECT_TRUE(v) << "a tap during the fade closes nothing";
    world->runFor(0.4);  // the share's own wait, had it started
    EXPECT_TRUE(this->share.shared.empty());
    EXPECT_TRUE(shots.taken.empty());
    EXPECT_FALSE(CompMng::click) << "the fade lasts the whole second";
    tapObject(viewer);
    EXPECT_TRUE(v);

    // Opening took one frame and the three taps one each, so about 1.12 s have passed after this
    // wait (0.5 + 0.4 + 0.15 + 4/60), just beyond the end of the fade.
    world->runFor(0.15);
    EXPECT_TRUE(CompMng::click);
    EXPECT_FLOAT_EQ(share->color.a, 1.0f);
    EXPECT_FLOAT_EQ(viewer->findChild("Picture")->getComponent<SpriteRenderer>()->color.a, 1.0f);
    tapObject(viewer);
    world->frame();
    EXPECT_FALSE(v);
}

TEST_F(CompTest, TheShareHidesItsButtonForTheScreenshotAndKeepsTheViewerOpenMeanwhile) {
    svc.device.platform = Platform::Android;
    open(0);
    world->runFor(1.1);
    ObjRef v(viewer);
    auto* btn = viewer->findChild("ShareBtn")->getComponent<SpriteRenderer>();
    tap("ShareBtn");
    // The flag that the fade held false goes false again here, and that is what makes the viewer
    // ignore both taps below.
    EXPECT_FALSE(CompMng::click);
    EXPECT_FALSE(btn->enabled);
    // The capture is asked for in the tap's own frame, with the button already hidden, while the
    // share sheet opens only after a wait.
    ASSERT_EQ(shots.taken.size(), 1u);
    EXPECT_EQ(shots.taken[0], "screenshotC.png");
    EXPECT_TRUE(share.shared.empty());

    tapObject(viewer);  // ignored while the share prepares
    tap("ShareBtn");    // so is a second share
    EXPECT_TRUE(v);
    world->runFor(0.5);
    ASSERT_EQ(share.shared.size(), 1u);
    // Stage numbers start at 0 in the code and at 1 in the text, so stage 0 reads as 1.
    EXPECT_EQ(share.shared[0].message, "タンブルのリバーシ【ステージ1】コンプリート！ #もりのタンブル #Tamble #TambleReversi");
    EXPECT_EQ(share.shared[0].link, "https://share.example.com/tr");
    EXPECT_EQ(share.shared[0].imagePath, svc.device.dataDir + "/screenshotC.png");
    // Still one capture: the second tap was dropped, not queued for later.
    EXPECT_EQ(shots.taken.size(), 1u);
    EXPECT_TRUE(btn->enabled);
    EXPECT_TRUE(CompMng::click);

    tapObject(viewer);
    world->frame();
    EXPECT_FALSE(v);
}

TEST_F(CompTest, CompletionShareOnEachPlatform) {
    // The capture name and the shared path differ: the capture gets a relative name, the share
    // sheet a full path in the data folder on Android and in the cache folder on iPhone. Other
    // platforms take no picture but still share the text, with an empty image path.
    struct Case {
        Platform platform;
        const char* capture;  // "" = none
        std::string image;
    } cases[] = {
        {Platform::Android, "screenshotC.png", svc.device.dataDir + "/screenshotC.png"},
        {Platform::IPhone, "../Library/Caches/screenshotC.png", svc.device.cacheDir + "/screenshotC.png"},
        {Platform::Other, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        svc.device.platform = c.platform;
        // The recorders keep their entries from pass to pass, so they are emptied for the size
        // checks below.
        shots.taken.clear();
        share.shared.clear();
        open(15);
        world->runFor(1.1);
        tap("ShareBtn");
        world->runFor(0.6);
        if (*c.capture) {
            ASSERT_EQ(shots.taken.size(), 1u);
            EXPECT_EQ(shots.taken[0], c.capture);
        } else {
            EXPECT_TRUE(shots.taken.empty());
        }
        ASSERT_EQ(share.shared.size(), 1u);
        EXPECT_EQ(share.shared[0].message, "タンブルのリバーシ【ステージ16】コンプリート！ #もりのタンブル #Tamble #TambleReversi");
        EXPECT_EQ(share.shared[0].imagePath, c.image);
        world->destroy(viewer);
        world->frame();
    }
}

}  // namespace
}  // namespace tr::test
