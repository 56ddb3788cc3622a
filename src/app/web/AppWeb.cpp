// The browser's part of App: fetch, Web Audio, the page's canvas and outside-the-app calls,
// and the functions the page's host calls (boot, one frame, pointer and back key).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppImpl.h"
#include "app/web/AppWebAccess.h"
#include "platform/FileAnalytics.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebHttp.h"
#include "platform/web/WebImports.h"
#include "platform/web/WebOutside.h"
#include "platform/web/WebRenderer.h"

namespace tr {

namespace {
WebRenderer& pageRenderer() {
    static WebRenderer r;
    return r;
}
std::unique_ptr<App>& theApp() {
    static std::unique_ptr<App> a;
    return a;
}
}  // namespace

App* webApp() { return theApp().get(); }

// The page passes --language from navigator.languages; without it, English.
std::string systemLanguage() { return "en"; }
// The page passes --screen with the canvas's device pixels; this is only the fallback.
void defaultScreenSize(int& w, int& h) { w = 1080, h = 1920; }

// The page always names its service: the server it came from.
std::unique_ptr<BuiltInService> startBuiltInService(const std::string&) { return nullptr; }

// The host's file system keeps /data in the page's storage; /cache lives as long as the page.
std::string platformDataDir() { return "/data"; }
std::string platformCacheDir() { return "/cache"; }
std::unique_ptr<Screenshooter> makeScreenshooter(World& world) {
    return std::make_unique<WebScreenshooter>(world, pageRenderer());
}

// Tabs share one storage: one tab at a time writes, which the page's host decides (a Web
// Lock or a BroadcastChannel) before it boots the game here.
std::unique_ptr<FolderOwner> makeFolderOwner(const std::string&) { return std::make_unique<HostKeptOwner>(); }

void App::setUpBackends() {
    Impl& d = *d_;
    d.http = std::make_unique<WebHttpClient>();
    if (opts_.headless) {
        auto silent = std::make_unique<SilentAudio>();
        d.silent = silent.get();
        d.audio = std::move(silent);
        d.analytics = std::make_unique<RecordingAnalytics>();
    } else {
        d.audio = std::make_unique<WebAudio>();
        // The data folder is the page's storage: the log outlives a reload, as on the desktop.
        d.analytics = std::make_unique<FileAnalytics>(d.services.device.dataDir);
    }
    d.opener = std::make_unique<WebUrlOpener>();
    d.share = std::make_unique<WebShareSheet>();
    d.webViews = std::make_unique<WebViewFactoryWeb>();
}

bool App::openDisplay() { return true; }  // the page's canvas is always there

}  // namespace tr

using tr::App;

extern "C" {

__attribute__((export_name("tr_web_alloc"))) void* tr_web_alloc(std::size_t n) { return std::malloc(n ? n : 1); }
__attribute__((export_name("tr_web_free"))) void tr_web_free(void* p) { std::free(p); }

// args: the command line without the program name, each argument ended by a NUL byte.
// 0 when the game runs; 2 for a bad command line; 1 when our own data is broken.
__attribute__((export_name("tr_web_boot"))) int tr_web_boot(const char* args, std::size_t len) {
    std::vector<std::string> list;
    for (std::size_t at = 0; at < len;) {
        std::size_t end = at;
        while (end < len && args[end] != '\0') ++end;
        list.emplace_back(args + at, end - at);
        at = end + 1;
    }
    tr::AppOptions opts;
    std::string err;
    if (!tr::parseCommandLine(list, opts, err)) {
        tr::logLine("tamble-reversi: " + err);
        return 2;
    }
    auto& app = tr::theApp();
    app = std::make_unique<App>(opts, "/");
    if (int rc = app->boot(); rc != 0) {
        tr::logLine("tamble-reversi: " + app->error());
        app.reset();
        return rc;
    }
    return 0;
}

// One frame after `seconds` of real time; draws when something visible changed. `slept`
// is how long the host slept before it because nothing was due (0 when it did not): that
// time counts in full, so a timed wait ends on time. 1 once the game has quit (the host
// then stops calling).
__attribute__((export_name("tr_web_frame"))) int tr_web_frame(double seconds, double slept) {
    auto& app = tr::theApp();
    if (!app) return 1;
    if (!app->ended()) app->frameAfter(seconds, std::max(0.25, slept + 1.0 / 60));
    if (app->ended()) {
        app->shutdown();
        tr_quit();
        return 1;
    }
    tr::pageRenderer().drawIfNeeded(app->world());
    tr::accessAfterFrame(*app);
    return 0;
}

__attribute__((export_name("tr_web_press"))) void tr_web_press(float x, float y) {
    if (auto& app = tr::theApp()) app->world().queuePress(x, y);
}
__attribute__((export_name("tr_web_release"))) void tr_web_release(float x, float y) {
    if (auto& app = tr::theApp()) app->world().queueRelease(x, y);
}
// The page's visible size changed (a resize, a turn, split screen): the game's screen in
// device pixels. The layout is made again at the next frame; the game goes on.
__attribute__((export_name("tr_web_screen"))) void tr_web_screen(int width, int height) {
    if (auto& app = tr::theApp()) app->resizeScreen(width, height);
}
__attribute__((export_name("tr_web_back"))) void tr_web_back() {
    if (auto& app = tr::theApp()) app->back();
}
// Seconds until the game has work again: 0 while something moves or input waits, the
// time to the next timed wait, infinity when only input (or a reply) can change anything.
__attribute__((export_name("tr_web_due"))) double tr_web_due() {
    auto& app = tr::theApp();
    if (!app || app->ended()) return 0;
    return app->inputPending() ? 0 : app->world().secondsUntilDue();
}
// An image arrived: the next frame draws. With `whole` (the web font came, so every text
// looks other) it draws everything.
__attribute__((export_name("tr_web_invalidate"))) void tr_web_invalidate(int whole) {
    tr::pageRenderer().invalidate(whole != 0);
}
// For the page's tests: the frame drawn now, only what changed (0) or whole (1), or every
// command in turn, also what is hidden (2), to compare the three.
__attribute__((export_name("tr_web_draw_now"))) void tr_web_draw_now(int whole) {
    auto& app = tr::theApp();
    if (!app) return;
    if (whole)
        tr::pageRenderer().drawFull(app->world(), whole == 2);
    else
        tr::pageRenderer().draw(app->world());
}
// The page goes to the background: what is stored reaches the storage now.
__attribute__((export_name("tr_web_suspend"))) void tr_web_suspend() {
    if (auto& app = tr::theApp()) app->prefs().save();
}

__attribute__((export_name("tr_web_http_done")))
void tr_web_http_done(int id, int status, const char* body, std::size_t bodyLen, const char* error,
                      std::size_t errorLen) {
    tr::WebHttpClient::answered(id, status, std::string(body, bodyLen), std::string(error, errorLen));
}

// For the page's tests: the world's clock, and whether an object is there or takes taps.
__attribute__((export_name("tr_web_time"))) double tr_web_time() {
    auto& app = tr::theApp();
    return app ? app->world().time() : 0;
}
// 0 none, 1 active, 2 active with an enabled collider.
__attribute__((export_name("tr_web_state_of"))) int tr_web_state_of(const char* name, std::size_t len) {
    auto& app = tr::theApp();
    if (!app) return 0;
    tr::Object* o = app->world().findLatest(std::string(name, len));
    if (!o) return 0;
    auto* c = o->getComponent<tr::BoxCollider2D>();
    return c && c->enabled ? 2 : 1;
}

// Where a tap on the named object lands, in canvas pixels (tests drive real touches there).
__attribute__((export_name("tr_web_point_of"))) int tr_web_point_of(const char* name, std::size_t len, float* xy) {
    auto& app = tr::theApp();
    return app && app->screenPointOf(std::string(name, len), xy[0], xy[1]) ? 1 : 0;
}
}
