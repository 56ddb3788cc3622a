// The desktop's web view over a real loopback server: the page laid out by litehtml into
// the engine's boxes and texts, scrolling, links handed outside, and the load error.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Focus.h"
#include "platform/PointerRegion.h"
#include "platform/Recorders.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/CurlHttp.h"
#include "platform/sdl/HtmlWebView.h"
#include "support/LoopbackServer.h"

namespace tr {
namespace {

// One page serves most of the tests below: the h1 colour comes from its own style, one link is
// relative and one absolute, the Japanese sentences have no spaces to break at, and the 3000px
// block pushes "The end" out of view until the page is scrolled. The tests look for these words,
// so change both together.
const char* kPage = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Help</title>
<style>body { margin: 0; background: #faf8f2; color: #2b2b2b; } h1 { color: #2f6e46; }</style></head>
<body><h1>Help</h1>
<p>First paragraph with a <a href="faq.php?Lang=En">relative link</a> and an
<a href="https://example.invalid/outside">outside one</a>.</p>
<p>日本語の段落は空白がなくても画面の幅で折り返されなければなりません。日本語の段落は空白がなくても画面の幅で折り返されなければなりません。</p>
<ul><li>one</li><li>two</li></ul>
<div style="height: 3000px"></div><p>The end</p>
</body></html>)HTML";

// Members are destroyed in reverse order of declaration, so the view goes first, then the factory,
// then the opener the factory was given. Keep that order when adding one.
class HtmlView : public ::testing::Test {
protected:
    // The services hold plain pointers into this fixture, so they are filled in before setServices
    // and must stay valid until TearDown clears them. curl's global set-up comes before the first
    // client is made.
    void SetUp() override {
        curlGlobalInit();
        http = std::make_unique<CurlHttpClient>();
        s.http = http.get();
        s.opener = &opener;
        s.device.language = "en";
        setServices(&s);
        world.setScreenSize(1080, 1920);
        world.useVirtualClock(1.0 / 60);
        server.on("GET", "/appli/app/help.php",
                  [](const test::LoopbackServer::Request&) {
                      test::LoopbackServer::Response r(200, "OK", kPage);
                      r.contentType = "text/html; charset=utf-8";
                      return r;
                  });
        factory = std::make_unique<HtmlWebViewFactory>(opener);
    }
    // Serves `body` as an HTML page at `path`.
    void serve(const std::string& path, std::string body) {
        // The body is captured by value: the handler answers a request made after serve() has
        // returned, when the parameter is gone.
        server.on("GET", path, [body](const test::LoopbackServer::Request&) {
            test::LoopbackServer::Response r(200, "OK", body);
            r.contentType = "text/html; charset=utf-8";
            return r;
        });
    }
    // The view goes while the services are still set, and a frame runs after it so that the world
    // can finish with its objects. Only then are the services taken away. Resetting a view that a
    // test has already dropped does nothing.
    void TearDown() override {
        view.reset();
        world.frame();
        setServices(nullptr);
    }
    // Frames until the page is no longer loading (real time: the server answers).
    HtmlPageProbe open(const std::string& address) {
        // The new view is created before the assignment destroys the one from an earlier call, so
        // a test may open many pages in a row. Text pointers from the earlier page must not be
        // used afterwards.
        view = factory->create();
        view->setFrame(0, 200, 1080, 1400);
        view->load(address);
        view->show(true);
        // At most 400 rounds of 5 ms, so about two seconds of sleeping plus the work itself. A
        // page that never finishes comes back as Loading and fails the caller's check on the state
        // instead of hanging the run.
        for (int i = 0; i < 400 && probeWebView(*view).state == HtmlPageProbe::Loading; ++i) {
            http->poll();
            world.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The state may change in the last round of the loop, so one more whole frame runs before
        // a test looks at the texts.
        world.frame();
        return probeWebView(*view);
    }
    // The pointers belong to the world and are good only until the page is laid out again or the
    // view goes. The flag is negated because forEachObject asks whether to include inactive
    // objects.
    std::vector<Text*> texts(bool activeOnly = true) {
        std::vector<Text*> out;
        world.forEachObject(
            [&](Object& o) {
                // Only direct children of an object named "WebPage" count, which keeps other texts
                // in the world out of the results.
                if (auto* t = o.getComponent<Text>(); t && o.parent() && o.parent()->name() == "WebPage")
                    out.push_back(t);
            },
            !activeOnly);
        return out;
    }
    // Gives the first match in the world's order, or null. A phrase that the layout splits over
    // two texts is not found, so the tests search for single words or for short messages.
    Text* textContaining(const std::string& part) {
        for (Text* t : texts())
            if (t->text.find(part) != std::string::npos) return t;
        return nullptr;
    }
    // Taps 4 px inside the left edge at half height, so the tap lands on the start of the text
    // however wide it is. The tap is only queued; the frame delivers it. The text must not be
    // null.
    void tapOn(Text* t, float dx = 0) {
        Rect r = t->getComponent<RectTransform>()->screenRect();
        world.queueTap(r.x + 4 + dx, r.y + r.h / 2);
        world.frame();
    }

    Services s;
    World world;
    test::LoopbackServer server;
    std::unique_ptr<CurlHttpClient> http;
    RecordingUrlOpener opener;
    std::unique_ptr<HtmlWebViewFactory> factory;
    std::unique_ptr<WebView> view;
};

TEST_F(HtmlView, LaysThePageOutInTheEnginesOwnBoxesAndTexts) {
    auto p = open(server.url("/appli/app/help.php?Lang=En"));
    ASSERT_EQ(p.state, HtmlPageProbe::Shown) << p.error;
    EXPECT_GT(p.documentHeight, 3000) << "the tall block is laid out";
    Text* h1 = textContaining("Help");
    ASSERT_NE(h1, nullptr);
    EXPECT_TRUE(h1->bold);
    // The page asks for #2f6e46, whose green part 0x6e is 110, so about 0.43 on the engine's scale
    // of 0 to 1.
    EXPECT_NEAR(h1->color.g, 0x6e / 255.0f, 0.01f) << "the page's own style";
    Text* body = textContaining("First");
    ASSERT_NE(body, nullptr);
    EXPECT_GT(h1->fontSize, body->fontSize) << "h1 is 2em";
    // 40 px for 16 CSS px means at least 2.5 screen pixels to each CSS pixel.
    EXPECT_GE(body->fontSize, 40) << "16 CSS px on a 1080 px wide view read as on a phone";

    // The Japanese paragraph has no spaces and still wraps at the view's width.
    int japaneseLines = 0;
    // Counts texts, not phrases: a paragraph left on one line would be a single text and count
    // once, though it holds both phrases twice.
    for (Text* t : texts())
        if (t->text.find("日本語") != std::string::npos || t->text.find("なりません") != std::string::npos) ++japaneseLines;
    EXPECT_GE(japaneseLines, 2);
    for (Text* t : texts()) {
        Rect r = t->getComponent<RectTransform>()->screenRect();
        // The view was placed at y 200 with a height of 1400, so it ends at 1600. One pixel either
        // way allows for rounding.
        EXPECT_GE(r.y, 200 - 1) << t->text;
        EXPECT_LE(r.y + r.h, 1600 + 1) << "nothing drawn outside the view: " << t->text;
    }
    EXPECT_EQ(textContaining("The end"), nullptr) << "below the view until scrolled";
    EXPECT_EQ(factory->calls.front(), "create");
}

TEST_F(HtmlView, ScrollsWithWheelKeysAndDragWithinThePage) {
    ASSERT_EQ(open(server.url("/appli/app/help.php")).state, HtmlPageProbe::Shown);
    auto scroll = [&] { return probeWebView(*view).scroll; };
    // The wheel lands inside the view, and its 120 is expected to scroll exactly 120 px. The next
    // one, at y 100, is above the view's top at 200.
    ASSERT_TRUE(routeWheel(500, 800, 120));
    EXPECT_EQ(scroll(), 120);
    EXPECT_FALSE(routeWheel(500, 100, 120)) << "the header above the view is not the page's";
    ASSERT_TRUE(routeScrollKey(*navKeyFromName("end")));
    const int bottom = scroll();
    // The furthest scroll puts the document's last row on the view's last row, hence the height
    // less the view's 1400.
    EXPECT_EQ(bottom, probeWebView(*view).documentHeight - 1400);
    world.frame();
    EXPECT_NE(textContaining("The end"), nullptr);
    routeScrollKey(*navKeyFromName("pagedown"));
    EXPECT_EQ(scroll(), bottom) << "never past the end";
    routeScrollKey(*navKeyFromName("home"));
    EXPECT_EQ(scroll(), 0);
    // A drag up by 300 px shows what lies 300 px further down, and taps nothing.
    ASSERT_TRUE(routePointerDown(500, 1000));
    // Two moves of 150 px each, from 1000 to 850 to 700. The scroll started at 0 and must end at
    // exactly 300, so no part of the drag may be lost to telling it from a tap.
    routePointerMove(500, 850);
    routePointerMove(500, 700);
    ASSERT_TRUE(routePointerUp(500, 700));
    EXPECT_EQ(scroll(), 300);
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(HtmlView, ANewScreenWidthReadsThePageAgainAtItsDensity) {
    ASSERT_EQ(open(server.url("/appli/app/help.php")).state, HtmlPageProbe::Shown);
    const int bodySize = textContaining("First")->fontSize;
    const int height = probeWebView(*view).documentHeight;
    // The screen became a tablet's: the page is as a phone's web view shows it there, its
    // texts larger.
    world.setScreenSize(1536, 2048);
    view->setFrame(0, 200, 1536, 1600);
    world.frame();
    ASSERT_NE(textContaining("First"), nullptr) << "the page is shown again";
    // The scale follows the width: 1536 / 1080 is about 1.42, so a 40 px text becomes about 57 px.
    // Font sizes are whole numbers, hence the tolerance of 1.
    EXPECT_NEAR(textContaining("First")->fontSize, bodySize * 1536 / 1080.0, 1);
    EXPECT_GT(probeWebView(*view).documentHeight, height);
    // Back to the phone, read halfway down: as it was first laid out, the reader at the same
    // place in the text.
    ASSERT_TRUE(routeWheel(500, 800, 900));
    // This time the frame is set before the screen size, the other way round from above. Both
    // changes come before the one frame, and the result must not depend on their order.
    view->setFrame(0, 200, 1080, 1400);
    world.setScreenSize(1080, 1920);
    world.frame();
    EXPECT_EQ(probeWebView(*view).documentHeight, height);
    // The offset shrinks with the page: 900 * 1080 / 1536 is about 633.
    EXPECT_NEAR(probeWebView(*view).scroll, 900 * 1080 / 1536.0, 2);
    // At that offset the first paragraph may lie above the view, and a text out of view is not
    // found, so the page goes back to the top first.
    routeScrollKey(*navKeyFromName("home"));
    world.frame();
    ASSERT_NE(textContaining("First"), nullptr);
    EXPECT_EQ(textContaining("First")->fontSize, bodySize);
}

TEST_F(HtmlView, ATappedLinkOpensOutsideResolvedAgainstThePage) {
    ASSERT_EQ(open(server.url("/appli/app/help.php?Lang=En")).state, HtmlPageProbe::Shown);
    Text* rel = textContaining("relative");
    ASSERT_NE(rel, nullptr);
    tapOn(rel);
    ASSERT_EQ(opener.opened.size(), 1u);
    // The link replaces the page's last path part and its query: help.php?Lang=En gives way to
    // faq.php?Lang=En, and the folder stays.
    EXPECT_EQ(opener.opened[0], server.url("/appli/app/faq.php?Lang=En"));
    Text* out = textContaining("outside");
    ASSERT_NE(out, nullptr);
    tapOn(out);
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[1], "https://example.invalid/outside");
    Text* plain = textContaining("First");
    tapOn(plain);
    EXPECT_EQ(opener.opened.size(), 2u) << "plain text is no link";
}

// Only web addresses leave the panel; schemes are case-insensitive, so "HTTP://" is one.
TEST_F(HtmlView, OnlyWebLinksLeaveThePanelWhateverTheSchemeCase) {
    struct Case { const char* label; const char* href; bool opens; };
    const Case cases[] = {
        {"Mail", "mailto:someone@example.com", false},
        {"Script", "javascript:alert(1)", false},
        {"File", "file:///etc/passwd", false},
        {"Upper", "HTTP://example.invalid/upper", true},
        {"Mixed", "HttpS://example.invalid/mixed", true},
    };
    std::string page;
    // Each label is used once on the page, so searching for it finds the right link.
    for (const Case& c : cases) page += std::string("<p><a href=\"") + c.href + "\">" + c.label + "</a></p>";
    serve("/appli/app/links.php", page);
    ASSERT_EQ(open(server.url("/appli/app/links.php")).state, HtmlPageProbe::Shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Text* t = textContaining(c.label);
        ASSERT_NE(t, nullptr);
        // Counted before each tap because the opener keeps its list across the cases; a refused
        // link must leave the count as it was.
        const size_t before = opener.opened.size();
        tapOn(t);
        ASSERT_EQ(opener.opened.size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            // The address is passed on as the page wrote it, with the capitals of its scheme kept.
            EXPECT_EQ(opener.opened.back(), c.href);
        }
    }
}

// Hostile pages: refused before the parser when too big or too deeply nested (the parser
// slows down with the square of the nesting), shown when merely odd.
TEST_F(HtmlView, HostilePagesAreRefusedOrShownWithoutHanging) {
    std::string deep, nested, flat, junk;
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    for (int i = 0; i < 400; ++i) nested += "<span>";  // under the quick bound, over the parsed one
    for (int i = 0; i < 3000; ++i) flat += "<p>item " + std::to_string(i);  // unclosed paragraphs do not nest
    // 7919 is odd, so each run of 256 steps goes through every byte value once, starting with 0,
    // then 239, then 222. The junk is the same on every run.
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919) % 256);
    serve("/deep", deep);
    serve("/nested", nested);
    // One byte more than 1 MiB.
    serve("/huge", std::string((1u << 20) + 1, 'x'));
    serve("/flat", flat);
    serve("/junk", junk);
    // Styles past what a help page needs: each used to end in a blank panel (or, for the long
    // selector, in minutes and gigabytes of matching) with no word of why.
    std::string rules, selector;
    for (int i = 0; i < 3000; ++i) rules += ".c" + std::to_string(i) + "{color:red}";
    for (int i = 0; i < 5000; ++i) selector += "div ";
    serve("/many-rules", "<style>" + rules + "</style><p>text</p>");
    serve("/long-selector", "<style>" + selector + "{color:red}</style><div><p>text</p></div>");
    serve("/nested-blocks", "<style>" + std::string(100, '{') + "</style><p>text</p>");
    // An unclosed quote hid a selector of 50,000 parts from the count, and parsing it took
    // gigabytes; a long comment is no selector.
    std::string quoted = "<style>x\" ", commented = "<style>/*";
    // The comma puts both appends in the loop: 40 selector parts for the one page, 160 words of
    // comment for the other. The first must be refused and the second shown.
    for (int i = 0; i < 40; ++i) quoted += "div ", commented += " words of a comment";
    serve("/quote-hidden", quoted + "{color:red}</style><div><p>text</p></div>");
    serve("/commented", commented + " */ p { color: red }</style><p>text</p>");
    // The 33 words after font-family are a value and not a selector, so they must not count
    // towards a selector's length.
    serve("/styled", "<style>@media screen { body > div p, h1 + p ~ a { font-family: a b c d e f g h i j k l m n "
                     "o p q r s t u v w x y z aa bb cc dd ee ff gg } }</style><div><p>a help page</p></div>");
    // Tables in tables take about three times as long to lay out a level: fourteen, a
    // second; eighteen, minutes; whether tables or styles make them.
    std::string tables = "<p>x</p>", cells = "<p>x</p>", fine = "<p>x</p>";
    for (int i = 0; i < 14; ++i) tables += "<table><tr><td>1</td><td>";
    for (int i = 0; i < 14; ++i) cells += "<div style=\"display:table-cell\">a ";
    for (int i = 0; i < 4; ++i) fine += "<table><tr><td>1</td><td>";
    serve("/nested-tables", tables);
    serve("/nested-cells", cells);
    serve("/a-few-tables", fine);
    serve("/empty", "");
    serve("/all-hidden", "<style>*{display:none}</style><p>hidden</p>");
    struct Case {
        const char* path;
        HtmlPageProbe::State state;
        const char* error;
    };
    for (const Case& c : {Case{"/deep", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/nested", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/huge", HtmlPageProbe::Failed, "page too large"},
                          Case{"/flat", HtmlPageProbe::Shown, ""},
                          Case{"/junk", HtmlPageProbe::Failed, "not a web page"},
                          Case{"/many-rules", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/long-selector", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/nested-blocks", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/styled", HtmlPageProbe::Shown, ""},
                          Case{"/quote-hidden", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/commented", HtmlPageProbe::Shown, ""},
                          Case{"/nested-tables", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/nested-cells", HtmlPageProbe::Failed, "page too complex"},
                          Case{"/a-few-tables", HtmlPageProbe::Shown, ""},
                          Case{"/empty", HtmlPageProbe::Failed, "the page shows nothing"},
                          Case{"/all-hidden", HtmlPageProbe::Failed, "the page shows nothing"}}) {
        // Each case replaces the view before it. Since texts are found by their parent's name, a
        // message left over from an earlier page would be found here too.
        auto p = open(server.url(c.path));
        EXPECT_EQ(p.state, c.state) << c.path;
        EXPECT_EQ(p.error, c.error) << c.path;
        // A page that cannot be shown says so in the panel, with the reason.
        if (c.state == HtmlPageProbe::Failed) {
            // textContaining sees only active texts of the page, so this also checks that the
            // message is drawn where the page would have been.
            Text* msg = textContaining("could not be loaded");
            ASSERT_NE(msg, nullptr) << c.path;
            EXPECT_NE(msg->text.find(c.error), std::string::npos) << c.path;
        }
    }
}

TEST_F(HtmlView, APageThatFailsShowsAShortErrorInThePanel) {
    struct Case {
        std::string address;
        const char* why;
    };
    // The first address reaches the server at a path with no handler; the second finds no server
    // at all. The wording of the error is left open here: it must not be empty, and the panel must
    // show it.
    const Case cases[] = {
        {server.url("/appli/app/missing.php"), "HTTP status 404"},
        {"http://127.0.0.1:" + std::to_string(test::LoopbackServer::closedPort()) + "/x", "nothing listens"},
    };
    for (const auto& c : cases) {
        auto p = open(c.address);
        EXPECT_EQ(p.state, HtmlPageProbe::Failed) << c.why;
        EXPECT_FALSE(p.error.empty()) << c.why;
        Text* msg = textContaining("could not be loaded");
        ASSERT_NE(msg, nullptr) << c.why;
        EXPECT_NE(msg->text.find(p.error), std::string::npos) << "the reason is shown: " << c.why;
    }
}

TEST_F(HtmlView, AHiddenOrGoneViewTakesNoInputAndLeavesNothingBehind) {
    ASSERT_EQ(open(server.url("/appli/app/help.php")).state, HtmlPageProbe::Shown);
    view->hide();
    // No frame runs between hide() and the wheel, so input has to stop at once and not at the next
    // frame.
    EXPECT_FALSE(routeWheel(500, 800, 100));
    EXPECT_TRUE(texts().empty()) << "hidden: nothing drawn";
    view->show(true);
    // Showing the view again is enough for it to take input; the page is not loaded a second time.
    EXPECT_TRUE(routeWheel(500, 800, 100));
    view.reset();
    // The objects are looked for only after a frame, which gives the world time to remove them.
    world.frame();
    EXPECT_FALSE(routeWheel(500, 800, 100));
    EXPECT_EQ(world.find("WebPage"), nullptr);
    EXPECT_EQ(factory->calls.back(), "destroy");
}

}  // namespace
}  // namespace tr
