#include "app/App.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/AppImpl.h"
#include "app/Settings.h"

#include "common/Helpers.h"
#include "platform/Assets.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Focus.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/PointerRegion.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Recorders.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "platform/Template.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "progress/SaveNotice.h"

namespace tr {

namespace {

constexpr double kStep = 1.0 / 60;
constexpr const char* kBootScene = "scenes/Boot";

// A tag as the log may show it: the characters a tag is made of, and no more than a
// long tag's length (a page's address can bring anything).
std::string printableTag(const std::string& tag) {
    std::string out;
    for (char c : tag.substr(0, 35))
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '@' ? c : '?';
    return "'" + out + (tag.size() > 35 ? "...'" : "'");
}

int hourOf(bool utc) { return clockNow(utc).tm_hour; }

}  // namespace

App::App(AppOptions options, std::string programDir)
    : opts_(std::move(options)), programDir_(std::move(programDir)), d_(std::make_unique<Impl>()) {}

// shutdown() needs the world and the preferences alive, so it comes before anything is released.
App::~App() {
    shutdown();
    // The world goes first: its components still talk to the services while they go.
    d_->world.reset();
    // The published pointer leads into d_, which is destroyed right after this body.
    setServices(nullptr);
}

World& App::world() { return *d_->world; }
Services& App::services() { return d_->services; }
PrefStore& App::prefs() { return *d_->prefs; }
SilentAudio* App::silentAudio() { return d_->silent; }
AudioSystem* App::audio() { return d_->audio.get(); }
Screenshooter& App::screenshots() { return *d_->shots; }
FocusNavigator& App::focus() { return *d_->focus; }

bool App::loadSettings() {
    return tr::loadSettings(opts_, settingsFile(opts_, programDir_), d_->services.config, d_->services.device, error_);
}

// The owner exists only once setUpServices() has reached it; before that the answer is false.
bool App::folderInUse() const { return d_->owner && d_->owner->heldByAnother(); }

bool App::setUpServices() {
    Impl& d = *d_;
    Services& s = d.services;
    DeviceInfo& dev = s.device;
    dev.platform = opts_.platform == "ios" ? Platform::IPhone : opts_.platform == "other" ? Platform::Other : Platform::Android;
    const std::string tag = opts_.language.empty() ? systemLanguage() : opts_.language;
    dev.language = textLanguage(tag);
    if (const std::string primary = primaryLanguage(tag); primary != "ja" && primary != "en")
        logLine("language " + printableTag(tag) + ": no texts of its own, English");
    if (!opts_.model.empty()) dev.model = opts_.model;
    dev.dataDir = opts_.dataDir.empty() ? platformDataDir() : opts_.dataDir;
    dev.cacheDir = opts_.cacheDir.empty() ? platformCacheDir() : opts_.cacheDir;
    if (!makeDirs(dev.dataDir)) logLine("cannot make the data folder " + dev.dataDir);
    if (!makeDirs(dev.cacheDir)) logLine("cannot make the cache folder " + dev.cacheDir);
    // Before anything reads or writes the folder: a second copy must not touch the store.
    d.owner = makeFolderOwner(dev.dataDir);
    if (std::string why; !d.owner->acquire(why)) {
        error_ = why;
        return false;
    }
    if (opts_.localHour) dev.localHour = [h = *opts_.localHour] { return h; };
    else dev.localHour = [] { return hourOf(false); };
    if (opts_.utcHour) dev.utcHour = [h = *opts_.utcHour] { return h; };
    else dev.utcHour = [] { return hourOf(true); };

    d.prefs = std::make_unique<PrefStore>(dev.dataDir);
    setUpBackends();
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
    return true;
}

int App::boot() {
    if (!opts_.logFile.empty()) {
        std::string why;
        if (!setLogFile(opts_.logFile, &why)) {
            error_ = "cannot write the log " + why;
            return 2;
        }
    }
    if (opts_.seed) seedRandom(*opts_.seed);
    if (!loadSettings()) return 1;

    DeviceInfo& dev = d_->services.device;
    if (opts_.screenWidth > 0) {
        dev.screenWidth = opts_.screenWidth, dev.screenHeight = opts_.screenHeight;
    } else if (opts_.headless) {
        dev.screenWidth = 1080, dev.screenHeight = 1920;
    } else {
        defaultScreenSize(dev.screenWidth, dev.screenHeight);
    }
    if (!setUpServices()) return 1;
    // A folder that takes no file keeps nothing the player does: say so at once, rather
    // than after a whole game (the built-in service serves from memory then).
    SaveFailure unsaved = SaveFailure::None;
    if (int e = folderWriteError(dev.dataDir); e != 0) {
        unsaved = failureOf(e);
        logLine("the data folder " + dev.dataDir + " takes no file (" + std::strerror(e) + "): progress will not be saved");
    }
    // No service address configured: the program's own service, started while the
    // assets and the window are set up.
    if (d_->services.config.serviceUrl.empty()) d_->builtInService = startBuiltInService(dev.dataDir);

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
    d_->shots = makeScreenshooter(w);
    d_->services.screenshots = d_->shots.get();
    // Preference changes reach the disk at the end of the frame in which they happen.
    PrefStore* prefs = d_->prefs.get();
    w.addEndOfFrameHook([prefs] { prefs->flushIfDirty(); });
    d_->focus = std::make_unique<FocusNavigator>(w);
    d_->focus->setCellPrefix("Box");

    if (!opts_.headless && !openDisplay()) return 1;
    if (d_->builtInService) {
        // The start-up checks of the boot scene go to it over HTTP, as to any server.
        AppConfig& c = d_->services.config;
        c.serviceUrl = d_->builtInService->address();
        if (c.siteUrl.empty()) c.siteUrl = c.serviceUrl;
    }
#if defined(__cpp_exceptions)
    try {
        w.instantiate(kBootScene);
    } catch (const TemplateError& e) {
        error_ = std::string("cannot load the boot scene: ") + e.what();
        return 1;
    }
#else
    w.instantiate(kBootScene);  // a broken template stops the program with its reason logged
#endif
    if (unsaved != SaveFailure::None)
        showNotice(w, progressNotSavedText(japanese(), unsaved), 8.0);
    return 0;
}

void App::frame() {
    World& w = *d_->world;
    HttpClient* http = d_->http.get();
    http->poll();
#ifndef __wasi__
    // Headless time is virtual, but a loopback server answers in real time: while
    // requests are under way a step lasts up to one real step, as it would on a phone.
    // (The browser has no threads to wait in, and runs on real time anyway.)
    if (w.virtualClock() && http->pending() > 0) {
        using Clock = std::chrono::steady_clock;
        // At 60 steps a second the wait is at most about 16.7 ms in total: each pass waits only
        // for the time left, and the loop ends early once no request is pending.
        auto until = Clock::now() + std::chrono::duration<double>(w.step());
        for (auto now = Clock::now(); http->pending() > 0 && now < until; now = Clock::now())
            http->wait(std::chrono::duration<double>(until - now).count());
    }
#endif
    // Cleared before the world runs, so input queued through App during this frame still counts as
    // waiting for the next.
    inputPending_ = false;
    w.frame(w.virtualClock() ? w.step() : lastRealDelta_);
    d_->focus->update();
    // Without a display the frame is complete now; a window says so once it has drawn.
    if (!d_->display) d_->shots->frameDrawn();
    // Game code can ask to quit through the services flag; this passes the request to the world
    // once.
    if (d_->services.quitRequested && !w.quitRequested()) w.quit();
}

void App::frameAfter(double seconds, double longest) {
    // A stall (a dragged window, a debugger, a hidden tab) must not fast-forward the game.
    lastRealDelta_ = std::clamp(seconds, 0.0, longest);
    frame();
}

void App::run(double seconds) {
    World& w = *d_->world;
    // Sixty additions of 1/60 can land just short of 1.0. The small allowance keeps run(1.0) at 60
    // headless frames instead of 61.
    double end = w.time() + seconds - 1e-9;
    while (w.time() < end && !ended()) frame();
}

// The collider is tried first, and without a main camera that is a failure, with no fallback to
// the UI rectangle. x and y are set only on success.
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
        // The box is in world units, so its centre goes through the camera to become a screen
        // position. The rectangle below is already in screen coordinates.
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

// The position is worked out now, though the tap is delivered in the next frame; an object that
// moves in between can be missed.
bool App::tap(const std::string& name, std::string* why) {
    float x, y;
    if (!screenPointOf(name, x, y, why)) return false;
    tapAt(x, y);
    return true;
}

void App::tapAt(float x, float y) {
    d_->focus->hide();
    d_->world->queueTap(x, y);
    inputPending_ = true;
}

bool App::resizeScreen(int w, int h) {
    if (!screenSizeOk(w, h)) {
        logLine("screen " + std::to_string(w) + "x" + std::to_string(h) + ": not a size the game can draw, kept " +
                std::to_string(d_->world->screenWidth()) + "x" + std::to_string(d_->world->screenHeight()));
        return false;
    }
    d_->world->resizeScreen(w, h);
    inputPending_ = true;
    return true;
}

void App::back() {
    d_->world->queueBackKey();
    inputPending_ = true;
}

// True means the name is known, not that the key had an effect: full screen does nothing without a
// window.
bool App::key(const std::string& name) {
    auto k = navKeyFromName(name);
    if (!k) return false;
    switch (k->kind) {
    case NavKey::Back: back(); break;
    case NavKey::Quit: quit(); break;
    case NavKey::Fullscreen:
        if (d_->toggleFullscreen) d_->toggleFullscreen();
        break;
    // A scroll key taken by a web page leaves inputPending_ alone, so a script does not wait a
    // frame for it.
    case NavKey::Up:
    case NavKey::Down:
    case NavKey::PageUp:
    case NavKey::PageDown:
    case NavKey::Home:
    case NavKey::End:
        // A web page that shows scrolls; otherwise up and down move the ring.
        if (routeScrollKey(*k)) break;
        [[fallthrough]];
    default:
        d_->focus->press(*k);
        inputPending_ = true;
        break;
    }
    return true;
}

bool App::shot(const std::string& path) { return d_->shots->saveFrame(path); }

// Without a world this is true, so loops built on it stop at once. The services flag counts even
// before frame() has passed it on.
bool App::ended() const {
    if (!d_->world) return true;
    return d_->services.quitRequested || d_->world->quitRequested();
}

void App::quit() {
    if (d_->world && !d_->world->quitRequested()) d_->world->quit();
}

// Only the first call with a world does the work, so the destructor may repeat it. After a boot
// that failed before the world existed, no preferences are written.
void App::shutdown() {
    if (shutDown_ || !d_->world) return;
    shutDown_ = true;
    quit();
    // Saved after quitting, so changes made by quit handlers are kept.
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
                std::fprintf(stderr, "script: line %d: tap %s: %s\n", c.line, escapeForLog(c.arg).c_str(),
                             escapeForLog(why).c_str());
            }
            break;
        }
        case ScriptCommand::TapPoint:
            tapAt(c.x, c.y);
            break;
        case ScriptCommand::KeyBack:
            back();
            break;
        case ScriptCommand::Key:
            key(c.arg);
            break;
        case ScriptCommand::Screen:
            // The taps before it land at the old size; those after it are aimed at the new
            // one, so they wait for the frame that makes it.
            if (inputPending_) return;
            resizeScreen(c.width, c.height);
            ++pc_;
            return;
        case ScriptCommand::Shot:
            if (inputPending_) return;  // the burst before it gets its frame first
            if (!shot(c.arg)) std::fprintf(stderr, "script: line %d: cannot save %s\n", c.line, escapeForLog(c.arg).c_str());
            break;
        case ScriptCommand::Quit:
            if (inputPending_) return;
            quit();
            break;
        }
        ++pc_;
    }
}

// Alternates script and frames until the app quits or nothing is left to do. Failed taps and shots
// do not change the result, which is 0.
int App::runHeadless(const std::vector<ScriptCommand>& script) {
    pc_ = 0, waiting_ = false;
    // An empty script still gets one frame, so the boot scene runs at least once.
    if (script.empty()) frame();
    while (!ended()) {
        advanceScript(script);
        if (ended()) break;
        bool done = pc_ >= script.size() && !waiting_;
        // A script ending in a tap has no commands left but input pending, so it gets one more
        // frame before the loop ends.
        if (done && !inputPending_) break;
        frame();
    }
    shutdown();
    return 0;
}

}  // namespace tr
