// The privacy page from the title, drawn in the viewer's panel: the service server runs
// in-process on a loopback port with its seeded pages, and the page comes over real HTTP.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Focus.h"
#include "platform/PointerRegion.h"
#include "platform/Ui.h"
#include "platform/sdl/HtmlWebView.h"
#include "platform/sdl/SdlPtr.h"
#include "server/Embedded.h"
#include "service/HVWebViewMng.h"
#include "service/Halvern.h"
#include "support/AppHarness.h"
#include "support/TempDir.h"
#include "support/TestServices.h"

namespace tr::test {
namespace {

// Loads the privacy page over HTTP from an in-process server and checks what the viewer draws,
// both as text objects and as pixels of a screenshot. SetUp starts the server and keeps its
// address, which the tests pass to the app as service and, where the page should load, as site. A
// test waits for the start control, taps the privacy control, and polls page() until loading has
// ended one way or the other. pageText() then finds the drawn text, whose rectangle also tells the
// screenshot check where to look.
class WebViewFlow : public ::testing::Test {
protected:
    WebViewFlow() { resetGameStatics(); }
    ~WebViewFlow() override { resetGameStatics(); }

    // The server starts here and not in the constructor because a fatal assertion needs a void
    // function. If it fails, the test body is skipped.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(dir.str() + "/server.db", &error)) << error;
        url = "http://127.0.0.1:" + std::to_string(server.port());
    }

    static bool shown(AppHarness& h, const std::string& name) {
        Object* o = h.find(name);
        return o && o->activeInHierarchy();
    }
    static HtmlPageProbe page() {
        // Gives a default probe while there is no view. The waiting conditions ask isOpen() first,
        // so that default does not end a wait before the page is open.
        if (!HVWebViewMng::webView || !HVWebViewMng::webView->view) return {};
        return probeWebView(*HVWebViewMng::webView->view);
    }
    // The page's drawn text that contains `part`.
    static Text* pageText(AppHarness& h, const std::string& part) {
        // Keeps the first match; the walk itself goes on, and the !found test makes later objects
        // fall through. Only active texts directly under WebPage count, so the header's title with
        // the same wording is not mistaken for the heading.
        Text* found = nullptr;
        h.world().forEachObject([&](Object& o) {
            if (auto* t = o.getComponent<Text>(); !found && t && o.activeInHierarchy() && o.parent() &&
                                                  o.parent()->name() == "WebPage" &&
                                                  t->text.find(part) != std::string::npos)
                found = t;
        });
        return found;
    }

    // Members are destroyed in reverse order, so the server lets go of its database before the
    // folder holding it is removed.
    TempDir dir;
    halvern::EmbeddedServer server;
    std::string url;
};

TEST_F(WebViewFlow, ThePrivacyPageFromTheTitleIsDrawnInThePanel) {
    struct Case {
        std::string lang, heading, section;
    };
    for (const Case& c : {Case{"en", "Privacy Policy", "Information we receive"},
                          Case{"ja", "プライバシーポリシー", "取得する情報"}}) {
        SCOPED_TRACE(c.lang);
        // The loop builds two apps in one test, and the fixture resets the statics only around the
        // whole test. Without this the second language would start with the first one's state.
        resetGameStatics();
        AppHarness h({"--service-url", url, "--site-url", url, "--language", c.lang});
        ASSERT_TRUE(h.runUntil([&] { return shown(h, "StartButton"); }, 10));
        ASSERT_TRUE(h.tap("PrivacyButton"));
        // Waits for any end of loading, so a failed load shows up in the next line with its error
        // text instead of as a timeout.
        ASSERT_TRUE(h.runUntil([&] { return Halvern::webviewMng->isOpen() && page().state != HtmlPageProbe::Loading; }, 5));
        ASSERT_EQ(page().state, HtmlPageProbe::Shown) << page().error;
        EXPECT_GT(page().documentHeight, 0);

        // The heading is drawn inside the panel's web view area, under the header.
        Rect area = Halvern::webviewMng->WebviewObjRectTransform->screenRect();
        Text* heading = pageText(h, c.heading);
        ASSERT_NE(heading, nullptr);
        Rect hr = heading->getComponent<RectTransform>()->screenRect();
        // One pixel of slack at top and bottom allows for rounding in the layout.
        EXPECT_GE(hr.y, area.y - 1);
        EXPECT_LE(hr.y + hr.h, area.y + area.h + 1);
        EXPECT_GE(hr.x, area.x);
        ASSERT_NE(pageText(h, c.section), nullptr);

        // The screenshot shows it: dark text and the heading's green rule.
        const std::string shot = dir.str() + "/privacy-" + c.lang + ".png";
        ASSERT_TRUE(h.shot(shot));
        sdl::SurfacePtr s(IMG_Load(shot.c_str()));
        ASSERT_NE(s, nullptr);
        // Brings the image to one known layout, whatever format the loader chose, so that the
        // shifts by 16, 8 and 0 below pick red, green and blue.
        sdl::SurfacePtr argb(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        ASSERT_NE(argb, nullptr);
        int dark = 0, green = 0;
        // Looks from the heading's top down to twice its height, which takes in the rule beneath
        // it. The bounds are clipped to the image so that no read goes outside the pixels.
        const int y0 = static_cast<int>(hr.y), y1 = std::min(argb->h, static_cast<int>(hr.y + hr.h * 2));
        for (int py = std::max(0, y0); py < y1; ++py)
            for (int px = static_cast<int>(area.x); px < static_cast<int>(area.x + area.w) && px < argb->w; ++px) {
                // The pitch is in bytes and a pixel takes four, so pitch / 4 is the step from one
                // row to the next: 2560 bytes make 640 pixels.
                Uint32 p = static_cast<Uint32*>(argb->pixels)[py * argb->pitch / 4 + px];
                int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                // The channel sum must stay under 200: grey 60 gives 180 and counts, grey 70 gives
                // 210 and does not.
                dark += r + g + b < 200;
                // Green has to lead red by more than 40 and blue by more than 30. A pixel of 40,
                // 120, 80 passes; a grey one cannot, so text edges do not count as the rule.
                green += g > r + 40 && g > b + 30;
            }
        EXPECT_GT(dark, 200) << "the heading's text";
        EXPECT_GT(green, 200) << "the heading's rule";

        // The policy is longer than the panel: the End key reaches its end.
        ASSERT_TRUE(routeScrollKey(NavKey{NavKey::End}));
        EXPECT_GT(page().scroll, 0);
        ASSERT_TRUE(h.tap("CloseBtn"));
        ASSERT_TRUE(h.runUntil([&] { return !shown(h, "WebViewObj"); }, 2));
        EXPECT_EQ(h.world().find("WebPage"), nullptr);
    }
}

TEST_F(WebViewFlow, APageThatCannotBeLoadedSaysSoInThePanel) {
    // Only the site address is dead. The service address works, so the checks pass and the title
    // is reached before the page fails.
    AppHarness h({"--service-url", url, "--site-url", "http://127.0.0.1:9", "--language", "ja"});
    ASSERT_TRUE(h.runUntil([&] { return shown(h, "StartButton"); }, 10));
    ASSERT_TRUE(h.tap("PrivacyButton"));
    // A failed load also has to leave the Loading state; if it did not, this wait would run out.
    ASSERT_TRUE(h.runUntil([&] { return Halvern::webviewMng->isOpen() && page().state != HtmlPageProbe::Loading; }, 5));
    EXPECT_EQ(page().state, HtmlPageProbe::Failed);
    EXPECT_NE(pageText(h, "ページを読み込めませんでした"), nullptr);
    // The close control works as always.
    ASSERT_TRUE(h.tap("CloseBtn"));
    EXPECT_TRUE(h.runUntil([&] { return !shown(h, "WebViewObj"); }, 2));
}

}  // namespace
}  // namespace tr::test
