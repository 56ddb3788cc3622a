// The desktop's part of App: SDL window, SDL audio, libcurl, the desktop's
// outside-the-app calls, the program's folder and the command-line entry.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <iostream>

#include <SDL.h>

#include "app/AppImpl.h"
#include "app/Settings.h"
#include "platform/FileAnalytics.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/sdl/CurlHttp.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/FocusHandOver.h"
#include "platform/sdl/HtmlWebView.h"
#include "platform/sdl/LibraryLogs.h"
#include "platform/sdl/MessageWindow.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlScreenshot.h"
#include "platform/sdl/Window.h"
#include "server/Embedded.h"

namespace tr {

namespace {
constexpr double kStep = 1.0 / 60;
// A sleep at least this long is a pause in play: a moment to hand memory back.
constexpr double kSettleAfter = 0.2;
}  // namespace

// The desktop's preferred language; else the environment's locale ("ja_JP.UTF-8"); no
// usable locale reads as English.
std::string systemLanguage() {
    if (std::string preferred = preferredLanguage(); !preferred.empty()) return preferred;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        if (s == "C" || s.rfind("C.", 0) == 0 || s == "POSIX") return "en";
        return s;
    }
    return "en";
}

namespace {
// halvern's server on a free loopback port, its database beside the preferences.
class EmbeddedService : public BuiltInService {
public:
    explicit EmbeddedService(std::string dbPath) {
        started_ = std::async(std::launch::async, [this, dbPath = std::move(dbPath)] {
            std::string err;
            if (!server_.start(dbPath, &err)) {
                logLine("built-in service failed: " + err);
                return std::string();
            }
            // A database it could not use is no reason to stop the game: the line says
            // what it serves from instead, and why.
            if (const auto& db = server_.database(); db.kind != halvern::DatabaseState::File)
                logLine("built-in service: " + db.note);
            return "http://127.0.0.1:" + std::to_string(server_.port());
        });
    }
    std::string address() override {
        if (started_.valid()) {
            address_ = started_.get();
            if (!address_.empty()) logLine("built-in service at " + address_);
        }
        return address_;
    }
    ~EmbeddedService() override {
        if (started_.valid()) started_.wait();
    }

private:
    halvern::EmbeddedServer server_;
    std::future<std::string> started_;
    std::string address_;
};
}  // namespace

std::unique_ptr<BuiltInService> startBuiltInService(const std::string& dataDir) {
    return std::make_unique<EmbeddedService>(joinPath(dataDir, "halvern-server.db"));
}

void defaultScreenSize(int& w, int& h) { AppWindow::defaultScreenSize(w, h); }

#ifdef __ANDROID__
// On a phone the folders are the app's own, from SDL, and the log is the system's.
std::string platformDataDir() {
    std::string dir;
    if (char* p = SDL_GetPrefPath("halvern", "tamblereversi")) {
        dir = p;
        SDL_free(p);
    }
    return dir.empty() ? defaultDataDir() : dir;
}
std::string platformCacheDir() {
    const char* internal = SDL_AndroidGetInternalStoragePath();
    return internal ? joinPath(internal, "../cache") : defaultCacheDir();
}
namespace {
void sdlLog(std::string_view line) { SDL_Log("%.*s", static_cast<int>(line.size()), line.data()); }
[[maybe_unused]] const bool logThroughSdl = (setLogWriter(sdlLog), true);
}  // namespace
#else
std::string platformDataDir() { return defaultDataDir(); }
std::string platformCacheDir() { return defaultCacheDir(); }
#endif

std::unique_ptr<Screenshooter> makeScreenshooter(World& world) { return std::make_unique<SdlScreenshooter>(world); }

std::unique_ptr<FolderOwner> makeFolderOwner(const std::string& dataDir) { return std::make_unique<FolderLock>(dataDir); }

void App::setUpBackends() {
    Impl& d = *d_;
    const DeviceInfo& dev = d.services.device;
    curlGlobalInit();
    d.http = std::make_unique<CurlHttpClient>();
    if (opts_.headless) {
        auto silent = std::make_unique<SilentAudio>();
        d.silent = silent.get();
        d.audio = std::move(silent);
        // Nothing leaves a headless run: every outside call is recorded and logged.
        d.share = std::make_unique<DesktopShareSheet>(false);  // the notice, not the clipboard
        d.analytics = std::make_unique<RecordingAnalytics>();
        // The page drawn in the panel, as in a window, so screenshots show it.
        auto opener = std::make_unique<RecordingUrlOpener>();
        d.webViews = std::make_unique<HtmlWebViewFactory>(*opener);
        d.opener = std::move(opener);
    } else {
        // Opened once the first frame is up (runWindow): the window does not wait for it.
        d.audio = std::make_unique<SdlAudio>(true);
        auto opener = std::make_unique<DesktopUrlOpener>();
        d.webViews = std::make_unique<HtmlWebViewFactory>(*opener);
        d.opener = std::move(opener);
        d.share = std::make_unique<DesktopShareSheet>();
        d.analytics = std::make_unique<FileAnalytics>(dev.dataDir);
    }
}

bool App::openDisplay() {
    auto window = std::make_shared<AppWindow>();
    window->setRendererChoice(opts_.renderer);
    const DeviceInfo& dev = d_->services.device;
    window->setPlaceFile(joinPath(dev.dataDir, "window.json"));
    std::string err;
    std::string title = d_->services.config.appName.empty() ? "Tamble Reversi" : d_->services.config.appName;
    if (!window->open(title, dev.screenWidth, dev.screenHeight, 0, 0, &err)) {
        error_ = err;
        return false;
    }
    window->setIcon(joinPath(joinPath(d_->assets->root(), "app"), "icon.png"));
    AppWindow* win = window.get();
    d_->toggleFullscreen = [win] { win->toggleFullscreen(); };
    d_->display = window;
    // Captures read back the frame the window drew, and are written off the main thread.
    auto& shots = static_cast<SdlScreenshooter&>(*d_->shots);
    World* world = d_->world.get();
    shots.setFrameSource([win, world](FramePixels& px) { return win->readFrame(*world, px); });
    shots.setWriteInBackground(true);
    // A second copy started on this folder asks this window to come forward. The request
    // arrives on the listener's thread, which only wakes the loop with an event of our own.
    static const Uint32 wakeEvent = SDL_RegisterEvents(1);
    d_->handOver = std::make_shared<FocusListener>(dev.dataDir, [] {
        SDL_Event e{};
        e.type = wakeEvent;
        if (wakeEvent != static_cast<Uint32>(-1)) SDL_PushEvent(&e);
    });
    return true;
}

namespace {
void comeForward(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
    logLine("a second copy of the game was started: this window came forward");
}
}  // namespace

int App::runWindow(const std::vector<ScriptCommand>& script) {
    pc_ = 0, waiting_ = false;
    World& w = *d_->world;
    AppWindow& win = *static_cast<AppWindow*>(d_->display.get());
    HttpClient* http = d_->http.get();
    win.onKey = [this](const std::string& name) { key(name); };
    win.onPointer = [this] { d_->focus->hide(); };
    // The music holds still while the window is minimised or in the background.
    win.onActive = [this](bool active) { d_->audio->setPaused(!active); };
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double planned = 0;  // how long the loop meant to sleep before this frame
    bool shown = false;
    while (!ended()) {
        auto start = Clock::now();
        if (!win.pumpEvents(w)) {
            quit();  // the close button quits the normal way
            break;
        }
        if (auto* listener = static_cast<FocusListener*>(d_->handOver.get()); listener && listener->takeRequest())
            comeForward(win.sdlWindow());
        advanceScript(script);
        if (ended()) break;
        auto now = Clock::now();
        // A stall (a dragged window, a debugger) must not fast-forward the game, and after
        // sleeping with nothing due the next frame is an ordinary step: a fade started by
        // the tap that woke the loop begins at its start.
        double real = std::chrono::duration<double>(now - last).count();
        lastRealDelta_ = std::min(real, std::isfinite(planned) ? std::max(planned + kStep, 0.25) : kStep);
        last = now;
        frame();
        // The moment a player first sees the game (the start-up benchmark waits for it).
        if (win.drawIfNeeded(w) && !shown) {
            shown = true;
            logLine("window: first frame shown");
            if (auto* sound = dynamic_cast<SdlAudio*>(d_->audio.get())) sound->start();
        }
        d_->shots->frameDrawn();
        if (ended()) break;

        // Sleep until the next thing is due: while something moves, the rest of this step;
        // otherwise until the next timed wait or input, with no wake-ups in between.
        double due = w.secondsUntilDue();
        if (inputPending_) due = 0;
        if (pc_ < script.size() || waiting_) due = std::min(due, waiting_ ? std::max(waitEnd_ - w.time(), 0.0) : 0.0);
        double spent = std::chrono::duration<double>(Clock::now() - start).count();
        planned = std::max(due, win.framePace(kStep) - spent);
        if (http->pending() > 0) {
            // SDL cannot wait on curl's sockets: sleep on them a step at a time, so an answer
            // is taken the moment it lands and input waits at most one step.
            http->wait(std::min(planned, kStep));
        } else if (planned > 0) {
            if (planned >= kSettleAfter) {
                win.settle();
                // The audio may want to look again (a sound ending, the music's quiet time).
                planned = std::min(planned, std::max(d_->audio->idle(), kSettleAfter));
            }
            win.waitEvents(planned);
        }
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
    // A player who starts the window from a terminal sees only what needs them there: the
    // diagnostic log goes to its file. Tests, scripts, headless runs and a piped stderr get
    // it on stderr as well.
    setLogToStderr(opts.verbose || opts.headless || !opts.script.empty() || !isatty(STDERR_FILENO));
    setLogMaxBytes(opts.logMaxBytes ? static_cast<size_t>(*opts.logMaxBytes) : kDefaultLogMaxBytes);
#ifndef __ANDROID__
    routeLibraryLogs();
#endif
    std::string dir = appResourceDir(programDirectory(argc > 0 ? argv[0] : nullptr));
    if (opts.version) {
        // The version the game would show: from the settings it would start with, refused
        // the way a start refuses them.
        AppConfig config;
        DeviceInfo device;
        if (!loadSettings(opts, settingsFile(opts, dir), config, device, err)) {
            std::cerr << "tamble-reversi: " << err << "\n";
            return 1;
        }
        std::cout << "tamble-reversi " << device.appVersion << "\n";
        return 0;
    }
    std::vector<ScriptCommand> script;
    if (!opts.script.empty()) {
        // A script is a few hundred lines; a file of hundreds of MB is a mistake, not a script.
        auto text = readFile(opts.script, &err, 16u * 1024 * 1024);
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
        std::string error = app.error();
        // A window copy on a folder in use hands the player to the copy already running.
        if (!opts.headless && app.folderInUse() && askOwnerToComeForward(app.services().device.dataDir))
            error += "\nthe window of the running copy has been brought to the front\n"
                     "起動中のゲームの画面を前に出しました。";
        // On stderr and through the log, so a --log file holds the reason too.
        logForUser("tamble-reversi: " + error);
        // A player who started the game from a menu sees no terminal. Scripted runs are
        // automation: a dialog would only block them.
        if (!opts.headless && opts.script.empty() && !showMessageWindow("Tamble Reversi", error))
            AppWindow::showError("Tamble Reversi", error);
        return rc;
    }
    // The data folder is this copy's now: its log file goes there unless one was named.
    if (opts.logFile.empty()) {
        std::string why;
        if (!setLogFile(joinPath(app.services().device.dataDir, "tamble-reversi.log"), &why))
            logForUser("tamble-reversi: cannot write the log " + why);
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
