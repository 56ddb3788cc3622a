// The screens of the app driven through real taps on the virtual clock, with a healthy
// loopback service server so the title releases its start control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/DataMng.h"
#include "game/GmMng.h"
#include "screens/HowtoMng.h"
#include "service/HVWebViewMng.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/LoopbackServer.h"

namespace tr::test {
namespace {

// Drives the app by tapping controls by name and letting virtual time pass, then checks which
// objects are active, what the preferences hold and what the game's statics say. Each test gets a
// fresh fixture: a loopback service, and an app harness pointed at it for both the service and the
// site address. A test first waits for StartButton, by itself or through toStartMenu, and only
// then taps its way onward. The settings and sound tests also restart the harness midway, to show
// that a choice outlives the run.
class ScreensFlow : public ::testing::Test {
protected:
    ScreensFlow() : h({"--service-url", svc.url(), "--site-url", svc.url()}) {}

    bool active(const std::string& name) { return h.find(name) != nullptr; }
    // Boot until the start-up checks have released the start control, then start.
    void toStartMenu() {
        // A failed ASSERT here returns from this helper only; the calling test carries on, so its
        // own later checks fail too.
        ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10)) << "the title never offered start";
        ASSERT_TRUE(h.tap("StartButton"));
        // Outlasts the title's fade, during which taps on the menu do nothing: at 2.3 s they are
        // still blocked, at 2.55 s they work.
        h.run(2.6);
        ASSERT_TRUE(active("StartScene"));
    }

    // Must stay declared before h: members are built in this order, and h's options call
    // svc.url(). Destruction runs in reverse, so the service outlives the app.
    HealthyService svc;
    AppHarness h;
};

TEST_F(ScreensFlow, TitleFadeBlocksTapsForTwoAndAHalfSeconds) {
    ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10));
    EXPECT_FALSE(active("LoadingTextObj"));
    ASSERT_TRUE(h.tap("StartButton"));
    ASSERT_TRUE(active("StartScene"));
    EXPECT_FALSE(active("StartButton"));
    for (double t : {0.1, 1.0, 1.2}) {  // 0.1, 1.1 and 2.3 s after start
        h.run(t);
        // The tap reports true even while the fade swallows it, so only the state of HowtoScene
        // shows whether it took effect.
        ASSERT_TRUE(h.tap("HowtoBtn"));
        EXPECT_FALSE(active("HowtoScene")) << "a tap went through the fade";
    }
    // 2.3 + 0.25 = 2.55 s after start, just past the fade.
    h.run(0.25);
    EXPECT_FALSE(active("Title"));
    ASSERT_TRUE(h.tap("HowtoBtn"));
    EXPECT_TRUE(active("HowtoScene"));
}

TEST_F(ScreensFlow, HowtoPagesAndBack) {
    toStartMenu();
    ASSERT_TRUE(h.tap("HowtoBtn"));
    EXPECT_EQ(HowtoMng::pageNo, 0);
    EXPECT_FALSE(active("PrevBtn"));
    // Pages run from 0 to 3, so three taps reach the last one, where NextBtn goes away.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(h.tap("NextBtn"));
        EXPECT_EQ(HowtoMng::pageNo, page);
        EXPECT_TRUE(active("PrevBtn"));
    }
    EXPECT_FALSE(active("NextBtn"));
    // Tapping a control that is not active reports false.
    EXPECT_FALSE(h.tap("NextBtn"));
    ASSERT_TRUE(h.tap("PrevBtn"));
    EXPECT_EQ(HowtoMng::pageNo, 2);
    ASSERT_TRUE(h.tap("BackBtn"));
    EXPECT_FALSE(active("HowtoScene"));
    // The screen was left on page 2; pageNo is static, so this shows that opening it again starts
    // from page 0.
    ASSERT_TRUE(h.tap("HowtoBtn"));
    EXPECT_EQ(HowtoMng::pageNo, 0);
}

TEST_F(ScreensFlow, SettingsAreStoredRedrawnAndUsedByTheNextGame) {
    toStartMenu();
    ASSERT_TRUE(h.tap("SettingBtn"));
    EXPECT_EQ(h.prefs().getInt("setStageLv"), 1);
    // The current choice: neither drawn nor tappable.
    EXPECT_FALSE(h.find("LvBtn1")->getComponent<SpriteRenderer>()->enabled);
    EXPECT_FALSE(h.find("LvBtn1")->getComponent<BoxCollider2D>()->enabled);
    ASSERT_TRUE(h.tap("LvBtn2"));
    EXPECT_EQ(h.prefs().getInt("setStageLv"), 2);
    ASSERT_TRUE(h.tap("SetBtn0_0"));
    EXPECT_EQ(h.prefs().getInt("setSaveMode"), 0);
    // The object is still found when chosen, as only its components are switched off; active()
    // could not tell the difference.
    auto* lv2 = h.find("LvBtn2");
    EXPECT_FALSE(lv2->getComponent<SpriteRenderer>()->enabled);
    EXPECT_TRUE(h.find("LvBtn1")->getComponent<BoxCollider2D>()->enabled);
    ASSERT_TRUE(h.tap("BackBtn"));
    EXPECT_FALSE(active("SettingScene"));

    ASSERT_TRUE(h.tap("StartBtn"));
    ASSERT_TRUE(active("SelectScene"));
    ASSERT_TRUE(h.tap("Stage0"));
    h.run(0.1);
    // Stops the test before the next line would dereference a missing game.
    ASSERT_TRUE(GmMng::mng);
    EXPECT_EQ(GmMng::mng->Lv, 2);

    // Stored on disk for the next start.
    h.restart();
    EXPECT_EQ(h.prefs().getInt("setStageLv"), 2);
    EXPECT_EQ(h.prefs().getInt("setSaveMode"), 0);
}

TEST_F(ScreensFlow, SoundControlMutesAndRestoresTheMusic) {
    toStartMenu();
    ASSERT_TRUE(DataMng::mainBgm);
    EXPECT_TRUE(DataMng::mainBgm->isPlaying());
    EXPECT_FLOAT_EQ(DataMng::mainBgm->getVolume(), 1);
    ASSERT_TRUE(h.tap("SoundBtn"));
    // 1 means muted here. The music keeps playing at volume 0, so isPlaying() says nothing about
    // muting.
    EXPECT_EQ(h.prefs().getInt("setBgmFlag"), 1);
    EXPECT_FLOAT_EQ(DataMng::mainBgm->getVolume(), 0);
    EXPECT_TRUE(DataMng::mainBgm->isPlaying());
    EXPECT_TRUE(active("SoundOff"));
    h.restart();
    // The restarted app begins at the title again, and mainBgm is read afresh afterwards.
    toStartMenu();
    EXPECT_FLOAT_EQ(DataMng::mainBgm->getVolume(), 0);
}

TEST_F(ScreensFlow, BackKeyQuitsFromAnyScreenAndCleansTheCache) {
    toStartMenu();
    ASSERT_TRUE(h.tap("SettingBtn"));
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // on disk before the back key.
    for (const char* f : {"screenshotR.png", "screenshotC.png"}) std::ofstream(h.cacheDir() + "/" + f) << "x";
    h.back();
    EXPECT_TRUE(h.app().ended());
    EXPECT_FALSE(std::filesystem::exists(h.cacheDir() + "/screenshotR.png"));
    EXPECT_FALSE(std::filesystem::exists(h.cacheDir() + "/screenshotC.png"));
}

TEST_F(ScreensFlow, ContactAndLinksLeaveTheApp) {
    ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10));
    ASSERT_TRUE(h.tap("ContactButton"));
    // back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(h.opener().opened.empty());
    EXPECT_TRUE(h.opener().opened.back().starts_with("mailto:" + h.services().config.supportMail + "?subject="));
    ASSERT_TRUE(h.tap("StartButton"));
    h.run(2.6);
    ASSERT_TRUE(h.tap("TambleBtn"));
    EXPECT_EQ(h.opener().opened.back(), h.services().config.characterSiteUrl + "sp/?access_from=hvapp_i13");
    EXPECT_TRUE(h.log().contains("open: " + h.opener().opened.back()));
}

TEST_F(ScreensFlow, PrivacyOpensTheWebViewerOverTheTitle) {
    ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10));
    // The type is static; clearing it means the value checked below comes from this tap and not
    // from earlier use.
    HVWebViewMng::type.clear();
    ASSERT_TRUE(h.tap("PrivacyButton"));
    EXPECT_EQ(HVWebViewMng::type, "privacy");
    EXPECT_TRUE(active("WebViewObj"));
    EXPECT_TRUE(active("StartButton"));  // the title itself stays as it was
    // The page shows in the panel, and is still showing when the app goes.
    h.run(1.0);
    EXPECT_TRUE(active("WebPage"));
}

}  // namespace
}  // namespace tr::test
