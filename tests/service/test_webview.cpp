// The in-app web page viewer: addresses and titles by type and language, the layout,
// the slide in and out, and a double close.
#include "ServiceFixture.h"

namespace tr::test {
namespace {

// Opens the page the way the app does and reads the result from the viewer's fields and from the
// recorded list of web view calls. One base address ends in a slash and the other does not, yet
// the expected addresses have a single slash after the host in both cases.
class WebViewTest : public ServiceTest {
protected:
    WebViewTest() {
        svc.config.serviceUrl = "https://svc.test/";
        svc.config.siteUrl = "https://site.test";
    }
    HVWebViewMng& viewer() { return *Halvern::webviewMng; }
    RectTransform& content() { return *viewer().Content->getComponent<RectTransform>(); }
    // As the title's privacy control does it.
    void open(const std::string& type) {
        // The type has to be in place before the page object is activated, since activation is
        // what picks the address and title and starts loading.
        HVWebViewMng::type = type;
        hv().canvas->enabled = true;
        hv().WebViewObj->setActive(true);
    }
    // Waits for the end of the slide-in, for at most 2 seconds, and returns false if the page has
    // not opened by then.
    bool opened() { return runUntil([&] { return viewer().isOpen(); }, 2); }
    // Counts recorded calls that start with the prefix. Calls with arguments are stored as one
    // string, so "frame" matches every move whatever its numbers, while "load" plus an address
    // matches that page only.
    int calls(const std::string& prefix) {
        int n = 0;
        for (auto& c : webViews.calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

// The page and title fields matter only for the type "other", which takes its file name and
// heading from them; help and privacy bring their own.
struct PageCase {
    std::string type, language, page, title;
    std::string url, header;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const PageCase&, std::ostream* os) { *os << "PageCase"; }
};

TEST_F(WebViewTest, AddressAndTitleByTypeAndLanguage) {
    const PageCase cases[] = {
        {"help", "ja", "", "", "https://svc.test/appli/tamblereversi/help.php?Lang=Ja", "ヘルプ"},
        {"help", "en", "", "", "https://svc.test/appli/tamblereversi/help.php?Lang=En", "HELP"},
        {"privacy", "ja", "", "", "https://site.test/appli/privacy/jp/", "プライバシーポリシー"},
        {"privacy", "de", "", "", "https://site.test/appli/privacy/en/", "PRIVACY POLICY"},
        {"other", "ja", "faq", "FAQ", "https://svc.test/appli/tamblereversi/faq.php?Lang=Ja", "FAQ"},
        {"other", "en", "faq", "FAQ", "https://svc.test/appli/tamblereversi/faq.php?Lang=En", "FAQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.language);
        // The language is set before boot, so each row gets a module of its own.
        svc.device.language = c.language;
        // Page and title are static and outlive the module, so every row writes them, even when it
        // has no use for them.
        HVWebViewMng::page = c.page;
        HVWebViewMng::title = c.title;
        boot(false);
        open(c.type);
        EXPECT_EQ(viewer().Url, c.url);
        EXPECT_EQ(viewer().TitleText->text, c.header);
        // The old module is removed and a frame is run before the next row boots another.
        world->destroy(root);
        world->frame();
    }
}

TEST_F(WebViewTest, PrivacyAddressDoesNotDependOnPath) {
    svc.config.path = "another-app";
    boot(false);
    // The privacy address is built without an app folder, unlike the help address, so changing the
    // path leaves it alone.
    open("privacy");
    EXPECT_EQ(viewer().Url, "https://site.test/appli/privacy/jp/");
}

TEST_F(WebViewTest, UnknownTypeKeepsTheAddressAndTitle) {
    boot(false);
    open("help");
    ASSERT_TRUE(opened());
    viewer().OnCloseButton();
    // The page object must really be inactive before the next open, because activating an object
    // that is already active would change nothing.
    ASSERT_TRUE(runUntil([&] { return !hv().WebViewObj->activeSelf(); }, 2));
    // Types are compared with their case, so "Help" matches none of them and the values from the
    // earlier "help" stay.
    open("Help");
    EXPECT_EQ(viewer().Url, "https://svc.test/appli/tamblereversi/help.php?Lang=Ja");
    EXPECT_EQ(viewer().TitleText->text, "ヘルプ");
}

TEST_F(WebViewTest, DefaultAddressUntilATypeSetsOne) {
    boot(false);
    open("");
    EXPECT_EQ(viewer().Url, "http://default.test/");
}

// Expected positions in canvas units, where negative y is downwards. The size is a sizeDelta, so a
// negative value is the height taken away from the parent's.
struct LayoutCase {
    bool safeArea;
    int addBot;
    float headerY, areaY, areaSize;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const LayoutCase&, std::ostream* os) { *os << "LayoutCase"; }
};

// The header is 96 units high and 102 are kept free at the bottom, which gives -96 and -198 on a
// plain screen. A safe area moves the header down by 40 and addBot adds 53 below, so the area
// starts at -136 and loses 40 + 96 + 102 + 53 = 291.
TEST_F(WebViewTest, InitLaysThePanelOutForTheScreen) {
    const LayoutCase cases[] = {
        {false, 0, 0, -96, -198},
        {true, 53, -40, -136, -40 - 96 - 102 - 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.safeArea);
        UiMng::safeArea = c.safeArea;
        // Both extras get the same value, yet the header moves by 40 and not by 53: its shift
        // comes from safeArea, not from addTop.
        UiMng::addBot = UiMng::addTop = c.addBot;
        boot(false);
        viewer().Init();
        EXPECT_EQ(viewer().TopObj->anchoredPosition.x, 0);
        EXPECT_EQ(viewer().TopObj->anchoredPosition.y, c.headerY);
        EXPECT_EQ(viewer().WebviewObjRectTransform->anchoredPosition.y, c.areaY);
        EXPECT_EQ(viewer().WebviewObjRectTransform->sizeDelta.x, 0);
        EXPECT_EQ(viewer().WebviewObjRectTransform->sizeDelta.y, c.areaSize);
        // Just below the visible area: the module canvas is 640 units wide.
        const float h = 1920.0f / (1080.0f / 640.0f);
        // The scale is 1080 / 640 = 1.6875 pixels per unit, so the 1920 pixel screen is about
        // 1137.8 units high and the hidden panel sits that far down.
        EXPECT_NEAR(content().anchoredPosition.y, -h, 0.01);
        EXPECT_EQ(content().sizeDelta.y, 0);

        // The area starts right under the header, in screen pixels too.
        hv().canvas->enabled = true;
        hv().WebViewObj->setActive(true);
        // Puts the panel where the slide would end, so the rectangles can be measured without
        // running any frames.
        content().anchoredPosition = Vec2{0, 0};
        Rect header = viewer().TopObj->screenRect(), area = viewer().WebviewObjRectTransform->screenRect();
        EXPECT_NEAR(area.y, header.y + header.h, 0.5);
        const float sf = 1080.0f / 640.0f;
        // Screen y grows downwards, so this is the gap under the area: 102 units are about 172
        // pixels, and 155 units with the extra are about 262.
        EXPECT_NEAR(1920 - (area.y + area.h), (102 + c.addBot) * sf, 0.5);
        world->destroy(root);
        world->frame();
    }
}

TEST_F(WebViewTest, SlidesInThenShowsTheViewAndSlidesOutOnClose) {
    Halvern& h = boot(false);
    viewer().Init();
    const float hidden = content().anchoredPosition.y;
    // Starts half opaque so that the clearing done by opening the page can be seen.
    h.BackgroundObj->getComponent<Image>()->color = Color{0, 0, 0, 0.5f};
    open("help");
    EXPECT_EQ(h.BackgroundObj->getComponent<Image>()->color.a, 0);
    // Created and loading, not shown.
    EXPECT_EQ(webViews.calls.front(), "create");
    EXPECT_EQ(calls("load https://svc.test/appli/tamblereversi/help.php?Lang=Ja"), 1);
    // The view is held back until the panel has arrived at 0, and is then shown exactly once.
    EXPECT_EQ(calls("show"), 0);
    ASSERT_TRUE(HVWebViewMng::webView);

    frame();
    EXPECT_LT(content().anchoredPosition.y, 0);
    // Equality is allowed because the panel may still be at its starting place after the first
    // frame.
    EXPECT_GE(content().anchoredPosition.y, hidden);
    ASSERT_TRUE(opened());
    EXPECT_LE(world->time(), 0.3);
    EXPECT_EQ(content().anchoredPosition.y, 0);
    EXPECT_EQ(calls("show"), 1);
    EXPECT_FALSE(CmnMng::processFlag);
    // The view followed the panel while it moved.
    EXPECT_GT(calls("frame"), 5);

    // Two presses in a row: one slide-out.
    ASSERT_TRUE(tapUi("canvas/WebViewObj/Content/TopObj/CloseBtn"));
    // The flag goes up with the first press and stays up during the slide-out. That is how a
    // second press can be told apart from the first and starts no further tween.
    EXPECT_TRUE(CmnMng::processFlag);
    ASSERT_TRUE(tapUi("canvas/WebViewObj/Content/TopObj/CloseBtn"));
    EXPECT_EQ(world->tweens().count(), 1u);
    ASSERT_TRUE(runUntil([&] { return !h.WebViewObj->activeSelf(); }, 1));
    // Runs on a little after the page is gone, so that a second teardown would show up in the
    // destroy count.
    run(0.1);
    EXPECT_EQ(calls("destroy"), 1);
    EXPECT_FALSE(HVWebViewMng::webView);
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_FALSE(h.canvas->enabled);
    // The panel is parked below the screen again, ready for the next slide-in.
    EXPECT_EQ(content().anchoredPosition.y, hidden);
    // The background stays clear.
    EXPECT_EQ(h.BackgroundObj->getComponent<Image>()->color.a, 0);

    // Each opening makes a fresh view and loads the page again.
    open("privacy");
    ASSERT_TRUE(opened());
    EXPECT_EQ(calls("create"), 2);
    EXPECT_EQ(calls("load https://site.test/appli/privacy/jp/"), 1);
}

TEST_F(WebViewTest, CloseWhileSlidingInIsIgnored) {
    boot(false);
    viewer().Init();
    open("help");
    frame();
    // A close during the slide-in is dropped, not saved for later: the flag stays down, and the
    // page is still open half a second after it has arrived.
    viewer().OnCloseButton();
    EXPECT_FALSE(CmnMng::processFlag);
    ASSERT_TRUE(opened());
    run(0.5);
    EXPECT_TRUE(hv().WebViewObj->activeSelf());
    EXPECT_EQ(calls("destroy"), 0);
}

TEST_F(WebViewTest, PanelBlocksTapsBehindIt) {
    Halvern& h = boot(false);
    // The canvas starts switched off, so it can answer the tap only because opening the page
    // switched it on.
    h.canvas->enabled = false;
    viewer().Init();
    open("help");
    ASSERT_TRUE(opened());
    // Anywhere on the screen, the module's canvas answers the tap.
    auto hit = hitTest(*world, 540, 1900);
    ASSERT_EQ(hit.kind, HitResult::Ui);
    EXPECT_TRUE(hit.target->path().rfind("Halvern/canvas", 0) == 0) << hit.target->path();
}

TEST_F(WebViewTest, LayoutWhileOpenKeepsThePanelAndMovesTheView) {
    boot(false);
    open("help");
    ASSERT_TRUE(opened());
    // Sliding in has already produced frame calls, so only the difference tells what Init adds.
    const int framesBefore = calls("frame");
    // The checks' layout arrives with the page already open.
    UiMng::safeArea = true;
    viewer().Init();
    // Init parks a closed panel below the screen, but it must leave an open one in place and only
    // lay out its parts.
    EXPECT_EQ(content().anchoredPosition.y, 0);
    EXPECT_EQ(viewer().TopObj->anchoredPosition.y, -40);
    EXPECT_EQ(calls("frame"), framesBefore + 1);
    const Rect area = viewer().WebviewObjRectTransform->screenRect();
    // The last call must carry the new area as x, y, width and height, rounded to whole screen
    // pixels.
    EXPECT_EQ(webViews.calls.back(), "frame " + std::to_string(std::lround(area.x)) + " " +
                                         std::to_string(std::lround(area.y)) + " " +
                                         std::to_string(std::lround(area.w)) + " " +
                                         std::to_string(std::lround(area.h)));
}

TEST_F(WebViewTest, AlertTakesThePagesPlaceEvenDuringTheSlideOut) {
    Halvern& h = boot(false);
    viewer().Init();
    const float hidden = content().anchoredPosition.y;
    open("help");
    ASSERT_TRUE(opened());
    viewer().OnCloseButton();
    // One frame is enough to be in the middle of the slide-out, which the raised flag confirms.
    frame();
    ASSERT_TRUE(CmnMng::processFlag);

    h.ShowAlertModal("NonNetwork");
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_FALSE(h.WebViewObj->activeSelf());
    EXPECT_FALSE(HVWebViewMng::webView);
    EXPECT_FALSE(CmnMng::processFlag);
    // The end of a slide-out switches off the canvas that the alert now needs, so the tween has to
    // be stopped and its closing work done at once: view destroyed, flag lowered, panel parked.
    EXPECT_FALSE(world->tweens().running(*viewer().Content));
    EXPECT_EQ(content().anchoredPosition.y, hidden);
    // Longer than a whole slide, so a leftover step would have run by now and shown up as a second
    // destroy or a dark canvas.
    run(0.5);
    EXPECT_EQ(calls("destroy"), 1);
    // Nothing left of the slide takes the alert's canvas down.
    EXPECT_TRUE(h.canvas->enabled);
    EXPECT_EQ(shownAlert(), "network");

    // The page opens again as usual.
    h.AlertObj->setActive(false);
    open("help");
    ASSERT_TRUE(opened());
    EXPECT_EQ(calls("create"), 2);
}

TEST_F(WebViewTest, PageAndTrackingAlertEachKeepTheCanvasForTheOther) {
    svc.device.platform = Platform::IPhone;
    tracking.status = 2;
    Halvern& h = boot(false);
    viewer().Init();
    open("help");
    ASSERT_TRUE(opened());
    // With no longer interval stored, 5 is due at once. The alert sets the count back to 1, so it
    // is written again before the second check below.
    prefs.setInt("recAttCnt", 5);
    h.CheckATT();
    ASSERT_EQ(shownAlert(), "att");
    viewer().OnCloseButton();
    ASSERT_TRUE(runUntil([&] { return !h.WebViewObj->activeSelf(); }, 1));
    // Page and alert share one canvas. Whichever closes first must leave it on, and only the last
    // one to go may switch it off.
    EXPECT_TRUE(h.canvas->enabled);
    EXPECT_EQ(shownAlert(), "att");

    // The other way round: the alert closes over an open page, which stays.
    h.ButtonControl("NotAllow");
    open("help");
    ASSERT_TRUE(opened());
    prefs.setInt("recAttCnt", 5);
    h.CheckATT();
    ASSERT_EQ(shownAlert(), "att");
    h.ButtonControl("Allow");
    run(0.5);
    EXPECT_EQ(shownAlert(), "");
    EXPECT_FALSE(h.AlertObj->activeSelf());
    EXPECT_TRUE(h.canvas->enabled);
    EXPECT_TRUE(viewer().isOpen());
    viewer().OnCloseButton();
    ASSERT_TRUE(runUntil([&] { return !h.WebViewObj->activeSelf(); }, 1));
    // With the alert already gone, closing the page now does switch the canvas off.
    EXPECT_FALSE(h.canvas->enabled);
}

// Adds nothing to the fixture; it only gives the test a suite name of its own.
class OpenSettings : public ServiceTest {};

// There is no settings page to open here: nothing leaves the app, nothing is logged, and
// the module's screen stays as it was.
TEST_F(OpenSettings, DoesNothingOnThisPlatform) {
    Halvern& h = boot(false);
    run(0.1);
    // The canvas state and log length are recorded after boot has settled, so the checks compare
    // against them and do not depend on what boot itself shows or logs.
    const bool canvasOn = h.canvas->enabled;
    const size_t logged = log.lines.size();
    HVOpenSettings::Open();
    // Leaves time for delayed work, so an effect that came a few frames later would be caught as
    // well.
    run(0.5);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(webViews.calls.empty());
    EXPECT_EQ(tracking.trackingRequests + tracking.reviewRequests, 0);
    EXPECT_EQ(log.lines.size(), logged);
    EXPECT_EQ(h.canvas->enabled, canvasOn);
    EXPECT_FALSE(h.WebViewObj->activeSelf());
    EXPECT_EQ(shownAlert(), "");
}

}  // namespace
}  // namespace tr::test
