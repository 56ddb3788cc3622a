// The program: command line, settings, services, the boot scene and the frame loop.
//
// App is the whole program in one object, so tests can run it in-process:
//     App app(options, programDir);
//     if (app.boot() != 0) ... app.error() ...
//     app.tap("StartBtn"); app.run(1.0); app.shot("/tmp/x.png");
// Headless apps run on the virtual clock and draw only for screenshots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Script.h"

namespace tr {

class World;
struct Services;
class PrefStore;
class SilentAudio;
class AudioSystem;
class Screenshooter;
class FocusNavigator;

class App {
public:
    // programDir: where the default asset folder and settings are looked for.
    App(AppOptions options, std::string programDir);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Reads the settings, sets up the services and the world and creates the boot scene.
    // 0 on success; 1 with error() when our own data (settings, templates) is broken, the
    // window cannot open or another copy of the game owns the data folder; 2 when the
    // --log file cannot be written.
    int boot();
    const std::string& error() const { return error_; }
    // The boot failed because another copy of the game owns the data folder.
    bool folderInUse() const;

    World& world();
    Services& services();
    PrefStore& prefs();
    // The recorder that stands in for sound in headless runs; null with a window.
    SilentAudio* silentAudio();
    AudioSystem* audio();
    Screenshooter& screenshots();
    const AppOptions& options() const { return opts_; }

    // --- driving -----------------------------------------------------------------
    // One frame: network poll, then the world's frame (a fixed step headless).
    void frame();
    // One frame after `seconds` of real time, counted as at most `longest` (a stall counts as
    // at most a quarter second; a sleep the loop planned, because nothing was due, in full).
    void frameAfter(double seconds, double longest = 0.25);
    // Frames for `seconds` of world time; stops early when the app quits.
    void run(double seconds);
    // Where a tap on the object lands: the centre of its collider through the main camera,
    // else the centre of its UI rectangle. False (with `why`) when there is no such active
    // object or it has neither.
    bool screenPointOf(const std::string& nameOrPath, float& x, float& y, std::string* why = nullptr);
    // Queue a press and release for the next frame; false (with `why`) when there is nothing to tap.
    bool tap(const std::string& nameOrPath, std::string* why = nullptr);
    void tapAt(float x, float y);
    void back();
    // The screen becomes w x h pixels at the next frame (the page was resized or turned):
    // the layout is made again, the game goes on. False, with a log line, for a size the
    // game cannot draw.
    bool resizeScreen(int w, int h);
    // A key of keyboard and gamepad play by its script name (platform/Focus.h): moves
    // the focus ring, taps, backs, quits or toggles full screen. False for an unknown name.
    bool key(const std::string& name);
    FocusNavigator& focus();
    // True when a tap or key waits for the next frame.
    bool inputPending() const { return inputPending_; }
    // Draws the current frame into a PNG at exactly this path.
    bool shot(const std::string& path);

    // The app quit (world.quit(), or services().quitRequested).
    bool ended() const;
    // Quits the normal way: OnApplicationQuit runs once.
    void quit();
    // Quits if still running and writes the preferences; the destructor does it too.
    void shutdown();

    // --- whole runs ---------------------------------------------------------------
    // Headless: runs the script and ends. Returns the exit status.
    int runHeadless(const std::vector<ScriptCommand>& script);
    // In a window: runs the script while the window runs; ends when the app quits.
    int runWindow(const std::vector<ScriptCommand>& script);

private:
    struct Impl;
    bool loadSettings();
    // False with error() when another copy owns the data folder.
    bool setUpServices();
    // The build's own services (HTTP, audio, the outside-the-app calls); AppDesktop.cpp or
    // web/AppWeb.cpp.
    void setUpBackends();
    // The window (desktop); false with error_ when it cannot open.
    bool openDisplay();
    // Does what it can of the script before the next frame; false when it needs a frame.
    void advanceScript(const std::vector<ScriptCommand>& script);

    AppOptions opts_;
    std::string programDir_;
    std::string error_;
    std::unique_ptr<Impl> d_;
    bool inputPending_ = false;
    double lastRealDelta_ = 1.0 / 60;
    bool shutDown_ = false;
    // Script state.
    size_t pc_ = 0;
    bool waiting_ = false;
    double waitEnd_ = 0;
};

// The directory of the running program ("" when unknown).
std::string programDirectory(const char* argv0);

int runApp(int argc, char** argv);

}  // namespace tr
