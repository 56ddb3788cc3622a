#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/FileAnalytics.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Services.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/Desktop.h"
#include "support/TempDir.h"

namespace tr {
namespace {

TEST(Recorders, OpenerAndShareSheetLogExactlyWhatLeavesTheApp) {
    LogCapture log;
    RecordingUrlOpener opener;
    opener.open("https://example.invalid/app?id=1&x=y");
    opener.open("");  // an empty news link is still handed on
    RecordingShareSheet share;
    share.share("メッセージ #tag", "https://example.invalid/s", "/data/screenshotR.png");
    share.share("", "", "");

    // The whole list is compared, so an extra log line fails as much as a missing one. Empty
    // fields keep their separators: three empty strings give "share:  |  | ".
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "open: https://example.invalid/app?id=1&x=y",
                             "open: ",
                             "share: メッセージ #tag | https://example.invalid/s | /data/screenshotR.png",
                             "share:  |  | ",
                         }));
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.invalid/app?id=1&x=y", ""}));
    ASSERT_EQ(share.shared.size(), 2u);
    EXPECT_EQ(share.shared[0].message, "メッセージ #tag");
    EXPECT_EQ(share.shared[0].link, "https://example.invalid/s");
    EXPECT_EQ(share.shared[0].imagePath, "/data/screenshotR.png");
}

TEST(Recorders, AnalyticsRecordsAVisit) {
    RecordingAnalytics a;
    a.startVisit("App_And_1.0.0", "1.0.0");
    a.screenView("App_And_1.0.0 | StartUp");
    a.endVisit();
    EXPECT_EQ(a.events, (std::vector<std::string>{"start App_And_1.0.0 1.0.0", "view App_And_1.0.0 | StartUp", "end"}));
}

TEST(Recorders, TrackingAndReviewBehaveAsOnAndroidByDefault) {
    ScriptedTrackingAndReview t;
    EXPECT_EQ(t.trackingStatus(), -1);
    int status = 99;
    // The callback has to run inside the call, since nothing is delivered before the check. 99 is
    // no expected status, so a callback that did not run shows.
    t.requestTracking([&](int s) { status = s; });
    EXPECT_EQ(status, -1);
    // ok starts as true so that the check for false cannot pass on a callback that was not called.
    bool called = false, ok = true;
    std::string error;
    t.requestReview([&](bool o, std::string e) { called = true, ok = o, error = e; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "review not available");
    EXPECT_EQ(t.trackingRequests, 1);
    EXPECT_EQ(t.reviewRequests, 1);
}

TEST(Recorders, TrackingAndReviewOutcomesAreScriptable) {
    ScriptedTrackingAndReview t;
    t.status = 2;
    // Two outcomes for the three requests below: they are used up in order, and the third request
    // falls back to the default "review not available".
    t.reviewOutcomes = {{true, ""}, {false, "RequestFailed"}};
    t.deferCallbacks = true;

    std::vector<std::string> results;
    t.requestTracking([&](int s) { results.push_back("tracking " + std::to_string(s)); });
    for (int i = 0; i < 3; ++i)
        t.requestReview([&](bool ok, std::string e) { results.push_back(ok ? "review ok" : "review " + e); });
    EXPECT_TRUE(results.empty());  // held until delivered
    EXPECT_EQ(t.trackingStatus(), 2);
    // One tracking answer and three review answers, delivered in the order they were asked for
    // across both kinds.
    EXPECT_EQ(t.deliverPending(), 4);
    EXPECT_EQ(results, (std::vector<std::string>{"tracking 2", "review ok", "review RequestFailed",
                                                 "review review not available"}));
    EXPECT_EQ(t.deliverPending(), 0);

    // A callback that asks again is answered on the next delivery, not inside this one.
    int rounds = 0;
    // Held in a named std::function because the lambda passes itself on by reference, so it must
    // outlive the last delivery. It asks again after rounds 1 and 2 and stops at 3.
    std::function<void(bool, std::string)> again = [&](bool, std::string) {
        if (++rounds < 3) t.requestReview(again);
    };
    t.requestReview(again);
    // Counts only what was waiting when the delivery began. The request made by the callback
    // during it is left for the next call, which keeps a callback that always asks again from
    // looping here.
    EXPECT_EQ(t.deliverPending(), 1);
    EXPECT_EQ(rounds, 1);
    t.deliverPending();
    t.deliverPending();
    EXPECT_EQ(rounds, 3);
}

TEST(Recorders, WebViewsRecordTheirWholeLife) {
    RecordingWebViewFactory f;
    {
        // The view is destroyed at the end of this block, which is what adds the closing "destroy"
        // to the factory's list.
        auto v = f.create();
        v->setFrame(0, 120, 1080, -40);
        v->show(true);
        v->load("https://example.invalid/help.php?Lang=Ja");
        // Repeated shows are recorded one by one, and show(true) and show(false) leave the same
        // "show" entry, so the list does not tell them apart.
        v->show(true);
        v->show(true);
        v->hide();
        v->load("https://example.invalid/other");
        v->show(false);
    }
    EXPECT_EQ(f.calls, (std::vector<std::string>{"create", "frame 0 120 1080 -40", "show",
                                                 "load https://example.invalid/help.php?Lang=Ja", "show", "show",
                                                 "hide", "load https://example.invalid/other", "show", "destroy"}));

    // A view may outlive its factory.
    std::unique_ptr<WebView> late;
    {
        RecordingWebViewFactory g;
        late = g.create();
    }
    // g is gone by now, so a view that still wrote to a list owned by its factory would write to
    // freed memory here.
    late->load("x");
    late->show(true);
    late.reset();
}

TEST(Recorders, OfflineClientFailsEveryRequestOnThePoll) {
    OfflineHttpClient http;
    auto a = http.get("https://example.invalid/appli/ipcheck_v2.php", 60);
    auto b = http.postForm("https://example.invalid/x", {{"Mode", "CommonInfo"}}, 60);
    EXPECT_EQ(http.pending(), 2u);
    EXPECT_FALSE(a->isDone());
    // Nothing finishes before the poll. One poll fails both requests and drops them from the
    // pending count, while the handles a and b stay readable.
    http.poll();
    EXPECT_EQ(http.pending(), 0u);
    for (auto& r : {a, b}) {
        EXPECT_TRUE(r->isDone());
        EXPECT_FALSE(r->ok());
        EXPECT_EQ(r->error(), "Couldn't connect to server");
    }
}

TEST(ServiceLocator, DefaultsAreHeadlessAndInstalledServicesWin) {
    // Null selects the default set, whatever an earlier test left installed.
    setServices(nullptr);
    Services& d = services();
    ASSERT_NE(d.prefs, nullptr);
    ASSERT_NE(d.http, nullptr);
    ASSERT_NE(d.opener, nullptr);
    ASSERT_NE(d.share, nullptr);
    ASSERT_NE(d.analytics, nullptr);
    ASSERT_NE(d.tracking, nullptr);
    ASSERT_NE(d.webViews, nullptr);
    EXPECT_TRUE(d.prefs->path().empty());  // the default store stays in memory
    EXPECT_EQ(d.tracking->trackingStatus(), -1);

    Services mine;
    RecordingUrlOpener opener;
    mine.opener = &opener;
    // Only opener is set. Installing fills the null members of mine itself, so the caller's struct
    // changes, and leaves the opener it was given alone.
    setServices(&mine);
    EXPECT_EQ(&services(), &mine);
    services().opener->open("https://example.invalid/");
    EXPECT_EQ(opener.opened.size(), 1u);
    // What the set-up left empty got the stand-ins.
    EXPECT_TRUE(mine.prefs && mine.http && mine.audio && mine.screenshots && mine.share && mine.analytics &&
                mine.tracking && mine.webViews);
    EXPECT_EQ(mine.http, d.http);
    // Already failed when get returns, with no poll, unlike the plain OfflineHttpClient above. A
    // caller waiting on isDone would otherwise wait for good.
    auto r = mine.http->get("https://example.invalid/", 60);
    EXPECT_TRUE(r->isDone()) << "no one polls a stand-in network";
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(mine.http->pending(), 0u);
    // mine and opener are locals, so the locator has to let go of them here. The default set comes
    // back as the same object, not a new one.
    setServices(nullptr);
    EXPECT_EQ(&services(), &d);
}

TEST(Recorders, KeepOnlyTheLatestEntries) {
    RecordingUrlOpener opener;
    LogCapture quiet;
    // Five more than the limit: entries 0 to 4 are pushed out, so the list starts at 5 and ends at
    // kRecordLimit + 4.
    for (size_t i = 0; i < kRecordLimit + 5; ++i) opener.open("https://example.invalid/" + std::to_string(i));
    ASSERT_EQ(opener.opened.size(), kRecordLimit);
    EXPECT_EQ(opener.opened.front(), "https://example.invalid/5");
    EXPECT_EQ(opener.opened.back(), "https://example.invalid/" + std::to_string(kRecordLimit + 4));
}

TEST(Desktop, OpenerHandsOnlyWebAndMailAddressesToTheSystem) {
    std::vector<std::string> launched;
    // The launcher is passed in, so no real browser starts. It returns whether the launch worked
    // and gives its reason through the second argument.
    DesktopUrlOpener opener([&](const std::string& a, std::string&) {
        launched.push_back(a);
        return true;
    });
    LogCapture log;
    struct Case { const char* address; bool launched; };
    // The scheme is matched without regard to case, and a scheme alone ("https:") is not enough.
    // Three of the nine addresses get through.
    const Case cases[] = {
        {"https://example.invalid/page", true},
        {"HTTP://example.invalid/", true},
        {"mailto:support@example.invalid?subject=Hi", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https:", false},
        {"smb://host/share", false},
    };
    for (const auto& c : cases) {
        launched.clear();
        log.lines.clear();
        opener.open(c.address);
        EXPECT_EQ(launched.size(), c.launched ? 1u : 0u) << c.address;
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0], std::string("open: ") + c.address);  // logged either way
        if (!c.launched) {
            // A refused address adds one more line after the one that names it.
            EXPECT_EQ(log.lines.size(), 2u) << c.address;
        }
    }
    // The record holds refused addresses too, so it shows what the app asked for, not what was
    // launched.
    EXPECT_EQ(opener.opened.size(), std::size(cases));

    DesktopUrlOpener failing([](const std::string&, std::string& e) {
        e = "no browser";
        return false;
    });
    log.lines.clear();
    failing.open("https://example.invalid/");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open: https://example.invalid/", "open failed: no browser"}));
}

TEST(Desktop, ShareCopiesMessageAndLinkToTheClipboard) {
    // The newline goes in only between two parts that are both present, so a lone message or link
    // is copied without a stray line.
    EXPECT_EQ(DesktopShareSheet::clipboardText("msg", "https://l"), "msg\nhttps://l");
    EXPECT_EQ(DesktopShareSheet::clipboardText("msg", ""), "msg");
    EXPECT_EQ(DesktopShareSheet::clipboardText("", "https://l"), "https://l");

    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    // SDL's clipboard belongs to the video subsystem, so this has to succeed before the share. SDL
    // counts these starts, and the quit at the end pairs with this one.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    DesktopShareSheet share;
    LogCapture log;
    share.share("結果をシェア", "https://example.invalid/s", "/tmp/screenshotR.png");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"share: 結果をシェア | https://example.invalid/s | /tmp/screenshotR.png"}));
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "結果をシェア\nhttps://example.invalid/s");
    // SDL hands out a copy of the clipboard text that the caller must release with SDL_free.
    SDL_free(clip);
    EXPECT_EQ(share.shared.size(), 1u);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Desktop, ShareShowsANoticeForAMomentWithoutStoppingTheGame) {
    World world;
    world.useVirtualClock(1.0 / 60);
    Services s;
    // Set before the share, since the notice is worded in the device's language.
    s.device.language = "ja";
    setServices(&s);
    DesktopShareSheet share(false);  // no clipboard: the notice alone
    share.share("msg", "https://example.invalid/s", "");
    Object* notice = world.find("ScreenNotice");
    ASSERT_NE(notice, nullptr);
    auto* text = notice->getComponentInChildren<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, DesktopShareSheet::noticeText("ja"));
    EXPECT_NE(DesktopShareSheet::noticeText("en"), DesktopShareSheet::noticeText("ja"));
    EXPECT_FALSE(text->raycastTarget) << "the notice takes no taps";

    share.share("again", "", "");
    world.runFor(0.1);
    int notices = 0;
    world.forEachObject([&](Object& o) { notices += o.name() == "ScreenNotice"; });
    EXPECT_EQ(notices, 1) << "a second share replaces the first notice";
    // A window sleeps until the world has work: the notice must wake it for its fade.
    EXPECT_LE(world.secondsUntilDue(), 2.5) << "a sleeping window would keep the notice up";
    // 0.1 + 2.5 = 2.6 s after the second share, when the fade has begun. Another 0.4 s makes 3.0
    // s, by which the notice has removed itself.
    world.runFor(2.5);
    EXPECT_EQ(world.secondsUntilDue(), 0) << "fading: a frame each time";
    ASSERT_NE(world.find("ScreenNotice"), nullptr) << "still there after 2.6 s";
    world.runFor(0.4);
    EXPECT_EQ(world.find("ScreenNotice"), nullptr) << "gone by itself";
    setServices(nullptr);
}

// Reads the log back as one Json per line. It returns a value, so the ASSERT macros cannot be used
// here: a line that does not parse is reported and left out, and callers check the count before
// they index.
std::vector<Json> analyticsLines(const std::string& dir) {
    std::vector<Json> lines;
    auto text = readFile(joinPath(dir, "analytics.log"));
    EXPECT_TRUE(text);
    if (!text) return lines;
    EXPECT_TRUE(text->empty() || text->back() == '\n') << "a line cut in half";
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        auto j = parseJson(line);
        EXPECT_TRUE(j) << line;
        if (j) lines.push_back(*j);
    }
    return lines;
}

TEST(FileAnalytics, AppendsOneJsonLinePerEvent) {
    const test::TempDir tmp("tr-analytics-");
    const std::string dir = tmp.file("data");
    for (int run = 0; run < 2; ++run) {
        // A new object for each run: its events list starts empty and holds 3, while the file
        // carries on from the run before and ends with 2 x 3 = 6 lines.
        FileAnalytics a(dir);
        a.startVisit("タンブル_And_1.0.0", "1.0.0");
        a.screenView("タンブル_And_1.0.0 | StartUp");
        a.endVisit();
        EXPECT_EQ(a.events.size(), 3u);
    }
    const auto lines = analyticsLines(dir);
    ASSERT_EQ(lines.size(), 6u);  // appended across runs
    EXPECT_EQ(stringAt(lines[0], "event"), "start");
    EXPECT_EQ(stringAt(lines[0], "app"), "タンブル_And_1.0.0");
    EXPECT_EQ(stringAt(lines[0], "version"), "1.0.0");
    EXPECT_EQ(stringAt(lines[1], "event"), "view");
    EXPECT_EQ(stringAt(lines[1], "screen"), "タンブル_And_1.0.0 | StartUp");
    EXPECT_EQ(stringAt(lines[2], "event"), "end");
    // Only its presence is checked, as the time differs from run to run.
    EXPECT_TRUE(stringAt(lines[2], "time").has_value());
}

// Visits keep coming for the life of an installation: the oldest lines go, whole, and the
// newest stay.
TEST(FileAnalytics, KeepsTheNewestLinesWithinItsBound) {
    const test::TempDir tmp("tr-analytics-");
    const std::string dir = tmp.file("data");
    constexpr std::size_t kMax = 1000;
    for (int run = 0; run < 40; ++run) {
        FileAnalytics a(dir, "", kMax);
        a.startVisit("タンブル_And_1.0.0", "1.0.0");
        a.screenView("visit " + std::to_string(run));
        a.endVisit();
        // Read while a is still alive, so the bound has to hold after each visit and not only once
        // the object has closed.
        auto text = readFile(joinPath(dir, "analytics.log"));
        ASSERT_TRUE(text);
        ASSERT_LE(text->size(), kMax) << "run " << run;
    }
    const auto lines = analyticsLines(dir);
    // The newest visit must have survived whole: its start, view and end are the last three lines,
    // which puts "visit 39" next to last.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(stringAt(lines.back(), "event"), "end");
    EXPECT_EQ(stringAt(lines[lines.size() - 2], "screen"), "visit 39");
    EXPECT_NE(stringAt(lines.front(), "screen"), "visit 0") << "nothing was dropped";
}

}  // namespace
}  // namespace tr
