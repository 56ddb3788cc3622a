// The whole app against a scripted service server: the start-up checks decide between
// the title's start control and an alert; the title's privacy control opens the viewer.
#include <gtest/gtest.h>

#include "platform/Touch.h"
#include "screens/LoadMng.h"
#include "service/HVWebViewMng.h"
#include "service/Halvern.h"
#include "service/ServiceFixture.h"
#include "support/AppHarness.h"

namespace tr::test {
namespace {

// Drives the app through its start-up checks with scripted replies and reads the outcome from the
// objects on screen. A test scripts the replies it needs, builds the app with start(), runs frames
// until settled() holds, and then inspects or taps the controls. Replies are set before start() so
// that the first requests already meet them. The checks and the page viewer share one canvas, so
// many tests end by asking whether that canvas was released. Game state sits in statics that
// outlive an app, which is why the fixture resets them on both sides of a test.
class ServiceFlow : public ::testing::Test {
protected:
    ServiceFlow() { resetGameStatics(); }
    ~ServiceFlow() override { resetGameStatics(); }

    // The service address goes in first and the test's own arguments follow. The harness belongs
    // to the test body, so it is gone before the fixture resets the statics and drops the server.
    std::unique_ptr<AppHarness> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--service-url", service.url()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<AppHarness>(args);
    }
    // A name that is not found counts as not shown, so this can be polled before the object
    // exists. A control inside a switched-off parent is not shown either.
    static bool shown(AppHarness& h, const std::string& name) {
        Object* o = h.find(name);
        return o && o->activeInHierarchy();
    }
    // The title is out of its loading state, or an alert shows.
    static bool settled(AppHarness& h) {
        // One match is enough to end the wait. A test that gets the wrong outcome therefore stops
        // early and fails at its next assertion instead of running into the time limit.
        return shown(h, "StartButton") || shown(h, "AlertNetwork") || shown(h, "AlertUpdate") ||
               shown(h, "AlertMaintenance") || shown(h, "NewsCloseObj");
    }

    // Where the title's control sits and what a tap there would reach.
    static Object* hitOver(AppHarness& h, const std::string& name) {
        // Probes the centre of the control's rectangle, so the answer may be another object lying
        // over it. Null means that the name is unknown or that nothing there takes the touch.
        Object* o = h.find(name);
        if (!o) return nullptr;
        Rect r = o->getComponent<RectTransform>()->screenRect();
        return hitTest(h.world(), r.x + r.w / 2, r.y + r.h / 2).target.get();
    }
    // Counts the recorded calls that begin with the prefix; searching backwards from position 0
    // can match only at the start. The cast relies on the harness having installed the recording
    // factory.
    static int webViewCalls(AppHarness& h, const std::string& prefix) {
        int n = 0;
        for (auto& c : static_cast<RecordingWebViewFactory&>(*h.services().webViews).calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    ScriptedService service;
};

TEST_F(ServiceFlow, GoodRepliesReachTheStartControl) {
    auto h = start();
    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    EXPECT_TRUE(shown(*h, "StartButton"));
    EXPECT_FALSE(shown(*h, "LoadingTextObj"));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
    EXPECT_FALSE(Halvern::mng->boxCollider->enabled);
    // One request for each reply the sequence reads: country, common info, property and news. A
    // repeated or skipped request would change the count.
    EXPECT_EQ(service.received().size(), 4u);
    // The start control answers: the start menu comes.
    ASSERT_TRUE(h->tap("StartButton"));
    h->run(3);
    EXPECT_TRUE(h->find("StartScene"));
}

TEST_F(ServiceFlow, OfflineStartShowsOnlyTheNoNetworkAlert) {
    AppHarness h;  // the harness's default service address is closed
    ASSERT_TRUE(h.runUntil([&] { return settled(h); }, 10));
    EXPECT_TRUE(shown(h, "AlertNetwork"));
    EXPECT_FALSE(shown(h, "StartButton"));
    EXPECT_TRUE(shown(h, "LoadingTextObj"));
    for (const char* other : {"AlertUpdate", "AlertMaintenance", "AlertNews", "AlertAtt", "WebViewObj"})
        EXPECT_FALSE(shown(h, other)) << other;
    // The title's controls under the alert take no taps.
    ASSERT_TRUE(h.tap("PrivacyButton"));
    EXPECT_FALSE(shown(h, "WebViewObj"));
}

TEST_F(ServiceFlow, RetryAfterAFailureReachesTheTitle) {
    // The first request gets a 502 and the second an empty array, so the first pass ends in the
    // alert and the retry gets through.
    service.set("CommonInfo", std::vector<ScriptedService::Reply>{ScriptedService::body("", 502),
                                                                   ScriptedService::body("[]")});
    auto h = start();
    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    ASSERT_TRUE(shown(*h, "AlertNetwork"));
    ASSERT_TRUE(h->tap("RetryBtn"));
    ASSERT_TRUE(h->runUntil([&] { return shown(*h, "StartButton"); }, 10));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
}

TEST_F(ServiceFlow, ClosingTheNewsReleasesTheTitle) {
    service.set("Nortification", R"([{"DiscriptJP":"あたらしいステージがふえました。","DiscriptEN":"New stages!"}])");
    auto h = start({"--language", "en"});
    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    ASSERT_TRUE(shown(*h, "NewsCloseObj"));
    EXPECT_EQ(Halvern::mng->NewsDiscript->text, "New stages!");
    EXPECT_EQ(Halvern::mng->NewsClose->text, "Close");
    // The checks have passed here, yet the start control waits until the news is closed.
    EXPECT_FALSE(shown(*h, "StartButton"));
    ASSERT_TRUE(h->tap("NewsCloseObj"));
    // Read straight after the tap, with no extra frames run. The canvas below gets half a second,
    // since it goes off later than the control comes back.
    EXPECT_TRUE(shown(*h, "StartButton"));
    h->run(0.5);
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
    ASSERT_TRUE(h->tap("StartButton"));
    h->run(3);
    EXPECT_TRUE(h->find("StartScene"));
}

TEST_F(ServiceFlow, UpdateAlertOpensTheStorePage) {
    // Both Maintenance entries are false, so the required version 9.0.0 is what decides the
    // outcome, and the update alert comes instead of the maintenance one.
    service.set("Property", R"([{"Bundle":"All","Maintenance":"false"},{"Bundle":"com.halvern.tamblereversi",
        "AndroidID":"com.halvern.tamblereversi","AndroidVer":"9.0.0","ReviewVer":"1.0.0","Maintenance":"false"}])");
    auto h = start();
    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    ASSERT_TRUE(shown(*h, "AlertUpdate"));
    ASSERT_TRUE(h->tap("StoreBtn"));
    // Has to be fatal: back() on an empty list would be undefined.
    ASSERT_FALSE(h->opener().opened.empty());
    EXPECT_EQ(h->opener().opened.back(), h->services().config.storeUrl + "com.halvern.tamblereversi");
    EXPECT_TRUE(h->log().contains("open: " + h->opener().opened.back()));
}

TEST_F(ServiceFlow, TitlesPrivacyControlOpensAndClosesTheViewer) {
    auto h = start({"--screen", "1080x2340", "--language", "ja"});
    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    ASSERT_TRUE(shown(*h, "StartButton"));
    ASSERT_TRUE(h->tap("PrivacyButton"));
    ASSERT_TRUE(h->runUntil([&] { return HVWebViewMng::webView && Halvern::webviewMng->isOpen(); }, 2));
    EXPECT_EQ(Halvern::webviewMng->Url, h->services().config.siteUrl + "/appli/privacy/jp/");
    EXPECT_EQ(Halvern::webviewMng->TitleText->text, "プライバシーポリシー");
    // The tall screen's margins reached the header.
    EXPECT_EQ(Halvern::webviewMng->TopObj->anchoredPosition.y, -40);
    // Taps behind the panel go nowhere.
    ASSERT_TRUE(h->tap("StartButton"));
    EXPECT_FALSE(h->find("StartScene"));

    ASSERT_TRUE(h->tap("CloseBtn"));
    ASSERT_TRUE(h->runUntil([&] { return !shown(*h, "WebViewObj"); }, 2));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
    // Closing also clears the static web view; a stale one would satisfy the opening condition
    // used above the next time.
    EXPECT_FALSE(HVWebViewMng::webView);
    ASSERT_TRUE(h->tap("StartButton"));
    h->run(3);
    EXPECT_TRUE(h->find("StartScene"));
}

// While the checks run, the module's canvas and touch blocker stay on, yet the title's
// privacy and contact controls answer; whatever the checks end in, the page and the
// alerts stay usable.
TEST_F(ServiceFlow, TitlesControlsAnswerWhileTheChecksRun) {
    // The last argument delays this reply, which holds the sequence in its checks long enough to
    // use the title's controls meanwhile.
    service.set("CommonInfo", "[]", 200, 1.0);
    auto h = start();
    h->run(0.2);
    ASSERT_FALSE(settled(*h));
    EXPECT_TRUE(Halvern::mng->canvas->enabled);
    EXPECT_TRUE(Halvern::mng->boxCollider->enabled);

    ASSERT_TRUE(h->tap("ContactButton"));
    ASSERT_EQ(h->opener().opened.size(), 1u);
    EXPECT_EQ(h->opener().opened[0].rfind("mailto:", 0), 0u) << h->opener().opened[0];

    ASSERT_TRUE(h->tap("PrivacyButton"));
    ASSERT_TRUE(h->runUntil([&] { return Halvern::webviewMng->isOpen(); }, 0.5));
    // Proves that the page opened during the checks; had they ended by now, the test would no
    // longer cover the overlap.
    EXPECT_FALSE(settled(*h));
    ASSERT_TRUE(h->tap("CloseBtn"));
    ASSERT_TRUE(h->runUntil([&] { return !shown(*h, "WebViewObj"); }, 0.5));

    ASSERT_TRUE(h->runUntil([&] { return settled(*h); }, 10));
    EXPECT_TRUE(shown(*h, "StartButton"));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
    EXPECT_FALSE(Halvern::mng->boxCollider->enabled);
}

TEST_F(ServiceFlow, PageOpenWhenTheChecksPassStaysUntilItsClose) {
    // A shorter delay than in the test above, so that the reply arrives while the page is still
    // open.
    service.set("CommonInfo", "[]", 200, 0.5);
    auto h = start({"--screen", "1080x2340"});
    h->run(0.1);
    ASSERT_TRUE(h->tap("PrivacyButton"));
    ASSERT_TRUE(h->runUntil([&] { return Halvern::webviewMng->isOpen(); }, 0.5));

    // The layout that comes with the checks leaves the open panel where it is.
    ASSERT_TRUE(h->runUntil([&] { return shown(*h, "StartButton"); }, 10));
    auto* panel = Halvern::webviewMng->Content->getComponent<RectTransform>();
    EXPECT_EQ(panel->anchoredPosition.y, 0);
    EXPECT_EQ(Halvern::webviewMng->TopObj->anchoredPosition.y, -40);
    EXPECT_TRUE(shown(*h, "WebViewObj"));
    EXPECT_TRUE(HVWebViewMng::webView);
    // The two blockers part ways here: the canvas stays on because the page is drawn on it, while
    // the touch blocker of the checks is already released.
    EXPECT_TRUE(Halvern::mng->canvas->enabled);
    EXPECT_FALSE(Halvern::mng->boxCollider->enabled);
    EXPECT_EQ(webViewCalls(*h, "destroy"), 0);
    // The page still covers the title.
    ASSERT_TRUE(h->tap("StartButton"));
    EXPECT_FALSE(h->find("StartScene"));

    ASSERT_TRUE(h->tap("CloseBtn"));
    ASSERT_TRUE(h->runUntil([&] { return !shown(*h, "WebViewObj"); }, 0.5));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
    ASSERT_TRUE(h->tap("StartButton"));
    h->run(3);
    EXPECT_TRUE(h->find("StartScene"));
}

TEST_F(ServiceFlow, AlertThatComesWhileThePageIsOpenTakesItsPlace) {
    // The late 503 fails the checks with the page open; the second reply lets the retry pass.
    service.set("CommonInfo", std::vector<ScriptedService::Reply>{ScriptedService::body("", 503, 0.5),
                                                                   ScriptedService::body("[]")});
    auto h = start();
    h->run(0.1);
    ASSERT_TRUE(h->tap("PrivacyButton"));
    ASSERT_TRUE(h->runUntil([&] { return Halvern::webviewMng->isOpen(); }, 0.5));

    ASSERT_TRUE(h->runUntil([&] { return shown(*h, "AlertNetwork"); }, 10));
    EXPECT_FALSE(shown(*h, "WebViewObj"));
    EXPECT_FALSE(HVWebViewMng::webView);
    // Exactly one destroy call: the alert takes the page down itself, without a tap on the close
    // control.
    EXPECT_EQ(webViewCalls(*h, "destroy"), 1);
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_TRUE(Halvern::mng->canvas->enabled);
    // The alert is on top and blocks the title's controls.
    EXPECT_EQ(hitOver(*h, "RetryBtn"), h->find("RetryBtn"));
    Object* overPrivacy = hitOver(*h, "PrivacyButton");
    ASSERT_TRUE(overPrivacy);
    // The hit lands on the alert's root object, which covers the title's control. The tap below
    // confirms that no page opens.
    EXPECT_EQ(overPrivacy, Halvern::mng->AlertObj.get()) << overPrivacy->path();
    ASSERT_TRUE(h->tap("PrivacyButton"));
    h->run(0.5);
    EXPECT_FALSE(shown(*h, "WebViewObj"));

    ASSERT_TRUE(h->tap("RetryBtn"));
    ASSERT_TRUE(h->runUntil([&] { return shown(*h, "StartButton"); }, 10));
    EXPECT_FALSE(Halvern::mng->canvas->enabled);
}

}  // namespace
}  // namespace tr::test
