#include "app/App.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <thread>

#include "platform/Assets.h"
#include "platform/Audio.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Recorders.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "platform/Template.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/CurlHttp.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlScreenshot.h"
#include "platform/sdl/Window.h"

namespace tr {

namespace {

constexpr double kStep = 1.0 / 60;
constexpr const char* kBootScene = "scenes/Boot";

// "ja_JP.UTF-8" -> "ja"; no usable locale reads as English.
std::string systemLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        if (s == "C" || s.rfind("C.", 0) == 0 || s == "POSIX") return "en";
        if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) &&
            std::isalpha(static_cast<unsigned char>(s[1])))
            return {static_cast<char>(std::tolower(s[0])), static_cast<char>(std::tolower(s[1]))};
    }
    return "en";
}

int hourOf(bool utc) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (utc) gmtime_r(&t, &tm);
    else localtime_r(&t, &tm);
    return tm.tm_hour;
}

}  // namespace

struct App::Impl {
    Services services;
    std::unique_ptr<World> world;
    std::shared_ptr<AssetStore> assets;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<AudioSystem> audio;
    SilentAudio* silent = nullptr;
    std::unique_ptr<SdlScreenshooter> shots;
    std::unique_ptr<UrlOpener> opener;
    std::unique_ptr<ShareSheet> share;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<TrackingAndReview> tracking;
    std::unique_ptr<WebViewFactory> webViews;
    std::unique_ptr<AppWindow> window;
};

App::App(AppOptions options, std::string programDir)
    : opts_(std::move(options)), programDir_(std::move(programDir)), d_(std::make_unique<Impl>()) {}

App::~App() {
    shutdown();
    // The world goes first: its components still talk to the services while they go.
    d_->world.reset();
    setServices(nullptr);
}

World& App::world() { return *d_->world; }
Services& App::services() { return d_->services; }
PrefStore& App::prefs() { return *d_->prefs; }
SilentAudio* App::silentAudio() { return d_->silent; }
AudioSystem* App::audio() { return d_->audio.get(); }
SdlScreenshooter& App::screenshots() { return *d_->shots; }

bool App::loadSettings() {
    std::string file = opts_.configFile.empty() ? joinPath(joinPath(programDir_, "config"), "app.json") : opts_.configFile;
    std::string err;
    auto text = readFile(file, &err);
    if (!text) {
        error_ = "cannot read the settings " + file + (err.empty() ? "" : ": " + err);
        return false;
    }
    auto json = parseJson(*text, &err);
    if (!json || !json->is_object()) {
        error_ = "the settings " + file + " are not a JSON object" + (err.empty() ? "" : ": " + err);
        return false;
    }
    AppConfig& c = d_->services.config;
    DeviceInfo& dev = d_->services.device;
    const std::pair<const char*, std::string*> keys[] = {
        {"Bundle", &c.bundle},
        {"Path", &c.path},
        {"ServiceUrl", &c.serviceUrl},
        {"SiteUrl", &c.siteUrl},
        {"StoreUrl", &c.storeUrl},
        {"ShareLink", &c.shareLink},
        {"SupportMail", &c.supportMail},
        {"AppListUrl", &c.appListUrl},
        {"CharacterSiteUrl", &c.characterSiteUrl},
        {"SocialUrl", &c.socialUrl},
        {"DefaultWebUrl", &c.defaultWebUrl},
        {"AppName", &c.appName},
        {"AppId", &dev.appId},
        {"Version", &dev.appVersion},
    };
    for (auto& [key, dst] : keys) {
        const Json* v = member(*json, key);
        if (!v) continue;
        if (!v->is_string()) {
            error_ = "the settings " + file + ": \"" + key + "\" must be a string";
            return false;
        }
        *dst = v->get<std::string>();
    }
    for (const auto& [key, value] : opts_.settings)
        for (auto& [k, dst] : keys)
            if (key == k) *dst = value;
    if (!opts_.serviceUrl.empty()) c.serviceUrl = opts_.serviceUrl;
    if (!opts_.siteUrl.empty()) c.siteUrl = opts_.siteUrl;
    return true;
}

void App::setUpServices() {
    Impl& d = *d_;
    Services& s = d.services;
    DeviceInfo& dev = s.device;
    dev.platform = opts_.platform == "ios" ? Platform::IPhone : opts_.platform == "other" ? Platform::Other : Platform::Android;
    dev.language = opts_.language.empty() ? systemLanguage() : opts_.language;
    if (!opts_.model.empty()) dev.model = opts_.model;
    dev.dataDir = opts_.dataDir.empty() ? defaultDataDir() : opts_.dataDir;
    dev.cacheDir = opts_.cacheDir.empty() ? defaultCacheDir() : opts_.cacheDir;
    if (!makeDirs(dev.dataDir)) logLine("cannot make the data folder " + dev.dataDir);
    if (!makeDirs(dev.cacheDir)) logLine("cannot make the cache folder " + dev.cacheDir);
    if (opts_.localHour) dev.localHour = [h = *opts_.localHour] { return h; };
    else dev.localHour = [] { return hourOf(false); };
    if (opts_.utcHour) dev.utcHour = [h = *opts_.utcHour] { return h; };
    else dev.utcHour = [] { return hourOf(true); };

    d.prefs = std::make_unique<PrefStore>(dev.dataDir);
    curlGlobalInit();
    d.http = std::make_unique<CurlHttpClient>();
    if (opts_.headless) {
        auto silent = std::make_unique<SilentAudio>();
        d.silent = silent.get();
        d.audio = std::move(silent);
    } else {
        d.audio = std::make_unique<SdlAudio>();
    }
    if (opts_.headless) {
        // Nothing leaves a headless run: every outside call is recorded and logged.
        d.opener = std::make_unique<RecordingUrlOpener>();
        d.share = std::make_unique<RecordingShareSheet>();
        d.analytics = std::make_unique<RecordingAnalytics>();
        d.webViews = std::make_unique<RecordingWebViewFactory>();
    } else {
        auto opener = std::make_unique<DesktopUrlOpener>();
        d.webViews = std::make_unique<DesktopWebViewFactory>(*opener);
        d.opener = std::move(opener);
        d.share = std::make_unique<DesktopShareSheet>();
        d.analytics = std::make_unique<FileAnalytics>(dev.dataDir);
    }
    // As on Android: no tracking prompt, and the review flow reports that it is unavailable.
    d.tracking = std::make_unique<ScriptedTrackingAndReview>();

    s.prefs = d.prefs.get();
    s.http = d.http.get();
    s.audio = d.audio.get();
    s.opener = d.opener.get();
    s.share = d.share.get();
    s.analytics = d.analytics.get();
    s.tracking = d.tracking.get();
    s.webViews = d.webViews.get();
    s.quitRequested = false;
    setServices(&s);
}

int App::boot() {
    if (!opts_.logFile.empty()) setLogFile(opts_.logFile);
    if (opts_.seed) seedRandom(*opts_.seed);
    if (!loadSettings()) return 1;

    DeviceInfo& dev = d_->services.device;
    if (opts_.screenWidth > 0) {
        dev.screenWidth = opts_.screenWidth, dev.screenHeight = opts_.screenHeight;
    } else if (opts_.headless) {
        dev.screenWidth = 1080, dev.screenHeight = 1920;
    } else {
        AppWindow::defaultScreenSize(dev.screenWidth, dev.screenHeight);
    }
    setUpServices();

    std::string assetDir = opts_.assetDir.empty() ? joinPath(programDir_, "assets") : opts_.assetDir;
    if (!fileExists(assetDir)) {
        error_ = "no asset folder at " + assetDir + " (build the tr_assets target, or give --assets DIR)";
        return 1;
    }
    d_->world = std::make_unique<World>();
    World& w = *d_->world;
    d_->assets = std::make_shared<AssetStore>(assetDir);
    w.setAssets(d_->assets);
    w.setScreenSize(dev.screenWidth, dev.screenHeight);
    if (opts_.headless) w.useVirtualClock(kStep);
    d_->shots = std::make_unique<SdlScreenshooter>(w);
    d_->services.screenshots = d_->shots.get();
    // Preference changes reach the disk at the end of the frame in which they happen.
    PrefStore* prefs = d_->prefs.get();
    w.addEndOfFrameHook([prefs] { prefs->flushIfDirty(); });

    if (!opts_.headless) {
        d_->window = std::make_unique<AppWindow>();
        std::string err;
        std::string title = d_->services.config.appName.empty() ? "Tamble Reversi" : d_->services.config.appName;
        if (!d_->window->open(title, dev.screenWidth, dev.screenHeight, 0, 0, &err)) {
            error_ = err;
            return 1;
        }
    }

    try {
        w.instantiate(kBootScene);
    } catch (const TemplateError& e) {
        error_ = std::string("cannot load the boot scene: ") + e.what();
        return 1;
    }
    return 0;
}

void App::frame() {
    World& w = *d_->world;
    HttpClient* http = d_->http.get();
    http->poll();
    // Headless time is virtual, but a loopback server answers in real time: while
    // requests are under way a step lasts up to one real step, as it would on a phone.
    if (w.virtualClock() && http->pending() > 0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(w.step());
        while (http->pending() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            http->poll();
        }
    }
    inputPending_ = false;
    w.frame(w.virtualClock() ? w.step() : lastRealDelta_);
    if (d_->services.quitRequested && !w.quitRequested()) w.quit();
}

void App::run(double seconds) {
    World& w = *d_->world;
    double end = w.time() + seconds - 1e-9;
    while (w.time() < end && !ended()) frame();
}

bool App::screenPointOf(const std::string& name, float& x, float& y, std::string* why) {
    World& w = *d_->world;
    Object* o = w.findLatest(name);
    if (!o) {
        if (why) *why = "no active object " + name;
        return false;
    }
    if (auto* col = o->getComponent<BoxCollider2D>()) {
        Camera* cam = Camera::main();
        if (!cam) {
            if (why) *why = "no camera to tap " + name + " through";
            return false;
        }
        Rect b = col->worldBox();
        Vec2 p = cam->worldToScreen(b.x + b.w / 2, b.y + b.h / 2, w.screenWidth(), w.screenHeight());
        x = p.x, y = p.y;
        return true;
    }
    if (auto* rt = o->getComponent<RectTransform>()) {
        Rect r = rt->screenRect();
        x = r.x + r.w / 2, y = r.y + r.h / 2;
        return true;
    }
    if (why) *why = name + " has no collider and no UI rectangle";
    return false;
}

bool App::tap(const std::string& name, std::string* why) {
    float x, y;
    if (!screenPointOf(name, x, y, why)) return false;
    tapAt(x, y);
    return true;
}

void App::tapAt(float x, float y) {
    d_->world->queueTap(x, y);
    inputPending_ = true;
}

void App::back() {
    d_->world->queueBackKey();
    inputPending_ = true;
}

bool App::shot(const std::string& path) { return d_->shots->saveFrame(path); }

bool App::ended() const {
    if (!d_->world) return true;
    return d_->services.quitRequested || d_->world->quitRequested();
}

void App::quit() {
    if (d_->world && !d_->world->quitRequested()) d_->world->quit();
}

void App::shutdown() {
    if (shutDown_ || !d_->world) return;
    shutDown_ = true;
    quit();
    if (d_->prefs) d_->prefs->save();
}

void App::advanceScript(const std::vector<ScriptCommand>& script) {
    World& w = *d_->world;
    while (!ended()) {
        if (waiting_) {
            // A wait runs at least the frame that delivers the taps before it.
            if (w.time() < waitEnd_ - 1e-9 || inputPending_) return;
            waiting_ = false;
        }
        if (pc_ >= script.size()) return;
        const ScriptCommand& c = script[pc_];
        switch (c.kind) {
        case ScriptCommand::Wait:
            waiting_ = true;
            waitEnd_ = w.time() + c.seconds;
            break;
        case ScriptCommand::TapName: {
            std::string why;
            float x, y;
            if (screenPointOf(c.arg, x, y, &why)) {
                tapAt(x, y);
                // Where a named control sits on this screen size, for tools that click a real window.
                logLine("tap " + c.arg + " at " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)));
            } else {
                std::cerr << "script: line " << c.line << ": tap " << c.arg << ": " << why << "\n";
            }
            break;
        }
        case ScriptCommand::TapPoint:
            tapAt(c.x, c.y);
            break;
        case ScriptCommand::KeyBack:
            back();
            break;
        case ScriptCommand::Shot:
            if (inputPending_) return;  // the burst before it gets its frame first
            if (!shot(c.arg)) std::cerr << "script: line " << c.line << ": cannot save " << c.arg << "\n";
            break;
        case ScriptCommand::Quit:
            if (inputPending_) return;
            quit();
            break;
        }
        ++pc_;
    }
}

int App::runHeadless(const std::vector<ScriptCommand>& script) {
    pc_ = 0, waiting_ = false;
    if (script.empty()) frame();
    while (!ended()) {
        advanceScript(script);
        if (ended()) break;
        bool done = pc_ >= script.size() && !waiting_;
        if (done && !inputPending_) break;
        frame();
    }
    shutdown();
    return 0;
}

int App::runWindow(const std::vector<ScriptCommand>& script) {
    pc_ = 0, waiting_ = false;
    World& w = *d_->world;
    AppWindow& win = *d_->window;
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!ended()) {
        auto start = Clock::now();
        if (!win.pumpEvents(w)) {
            quit();  // the close button quits the normal way
            break;
        }
        advanceScript(script);
        if (ended()) break;
        auto now = Clock::now();
        // A stall (a dragged window, a debugger) must not fast-forward the game.
        lastRealDelta_ = std::min(std::chrono::duration<double>(now - last).count(), 0.25);
        last = now;
        frame();
        win.drawIfNeeded(w);
        double spent = std::chrono::duration<double>(Clock::now() - start).count();
        if (spent < kStep) win.waitEvents(kStep - spent);
    }
    shutdown();
    return 0;
}

std::string programDirectory(const char* argv0) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : (argv0 ? argv0 : "");
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

int runApp(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    AppOptions opts;
    std::string err;
    if (!parseCommandLine(args, opts, err)) {
        std::cerr << "tamble-reversi: " << err << "\n" << usageText();
        return 2;
    }
    if (opts.help) {
        std::cout << usageText();
        return 0;
    }
    std::string dir = programDirectory(argc > 0 ? argv[0] : nullptr);
    if (opts.version) {
        std::string version = "1.0.0";
        std::string file = opts.configFile.empty() ? joinPath(joinPath(dir, "config"), "app.json") : opts.configFile;
        if (auto text = readFile(file))
            if (auto j = parseJson(*text))
                if (auto v = stringAt(*j, "Version")) version = *v;
        for (const auto& [key, value] : opts.settings)
            if (key == "Version") version = value;
        std::cout << "tamble-reversi " << version << "\n";
        return 0;
    }
    std::vector<ScriptCommand> script;
    if (!opts.script.empty()) {
        auto text = readFile(opts.script, &err);
        if (!text) {
            std::cerr << "tamble-reversi: cannot read the script " << opts.script << (err.empty() ? "" : ": " + err) << "\n";
            return 2;
        }
        if (!parseScript(*text, script, err)) {
            std::cerr << "tamble-reversi: script " << opts.script << ":" << err << "\n";
            return 2;
        }
    }
    App app(opts, dir);
    if (int rc = app.boot(); rc != 0) {
        std::cerr << "tamble-reversi: " << app.error() << "\n";
        return rc;
    }
    try {
        return opts.headless ? app.runHeadless(script) : app.runWindow(script);
    } catch (const std::exception& e) {
        // Our own data broke mid-run (a screen template): stop with the reason, not a crash.
        std::cerr << "tamble-reversi: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace tr
