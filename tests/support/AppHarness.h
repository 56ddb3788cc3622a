// The whole app, headless and in-process, for flow tests.
//
//     tr::test::AppHarness h({"--language", "en"});
//     h.run(3.0);                      // 3 s of virtual time
//     ASSERT_TRUE(h.tap("StartBtn"));  // press + release over it, delivered in one frame
//     h.tapBurst({"Box20", "Box29"});  // several taps in the same frame
//     h.back();                        // the back key, one frame
//     h.shot("/tmp/x.png");            // the current frame as PNG
//     h.prefs().getInt("setStageLv");
//     h.log().contains("Now");
//     h.audio().events;                // "play sound/flip 1.00", ...
//     h.restart();                     // quit the normal way, boot again on the same data
//
// The harness makes a temporary data folder and cache folder and removes them at the end.
// Assets and settings come from the build folder. Unless the arguments say otherwise the
// service address is a closed loopback port (every request fails fast, as offline) and
// the random generator is seeded with 1. Arguments given are command-line options and
// win over those defaults. A broken boot throws std::runtime_error with the reason.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/Audio.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "support/TempDir.h"

namespace tr::test {

class AppHarness {
public:
    explicit AppHarness(std::vector<std::string> args = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    App& app() { return *app_; }
    World& world() { return app_->world(); }
    Services& services() { return app_->services(); }
    PrefStore& prefs() { return app_->prefs(); }
    LogCapture& log() { return *log_; }
    SilentAudio& audio() { return *app_->silentAudio(); }
    // The recorders behind services() (headless backends).
    RecordingUrlOpener& opener() { return static_cast<RecordingUrlOpener&>(*services().opener); }
    RecordingShareSheet& share() { return static_cast<RecordingShareSheet&>(*services().share); }
    ScriptedTrackingAndReview& tracking() { return static_cast<ScriptedTrackingAndReview&>(*services().tracking); }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& cacheDir() const { return cacheDir_; }

    // Frames for `seconds` of virtual time (at 1/60 s a frame).
    void run(double seconds) { app_->run(seconds); }
    void frame() { app_->frame(); }
    // Frames until pred() holds or `maxSeconds` of virtual time passed; true when it held.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds);
    // A press and release over the object (as the script's tap: the most recently created
    // active object of that name or path suffix), then one frame. False, with no frame,
    // when there is no such object.
    bool tap(const std::string& nameOrPath);
    // All the taps in one frame, in order. False (and no frame) when any name is missing.
    bool tapBurst(std::initializer_list<std::string> names);
    // A tap at a screen pixel, then one frame.
    void tapAt(float x, float y);
    // The back key, then one frame.
    void back();
    bool shot(const std::string& path) { return app_->shot(path); }
    // The object a tap on `name` would aim at, or null.
    Object* find(const std::string& nameOrPath) { return world().findLatest(nameOrPath); }

    // Quits the normal way (quit hooks run, preferences written) and boots a new app on
    // the same folders and arguments.
    void restart();

private:
    void boot();
    std::unique_ptr<LogCapture> log_;
    std::vector<std::string> args_;
    TempDir root_{"tr-app-"};
    std::string dataDir_, cacheDir_;
    std::unique_ptr<App> app_;
};

// A throw-away asset folder for tests that bring their own scenes and pictures:
//     TempAssets a;
//     a.writeSprite("art/red", 200, 200, {255, 0, 0, 255});   // 1 x 1 world unit
//     a.writeJson("scenes/Boot", {{"name", "Boot"}, ...});
//     AppHarness h({"--assets", a.dir()});
class TempAssets {
public:
    const std::string& dir() const { return dir_.str(); }
    // name is the asset name ("scenes/Boot"); ".json" is added.
    void writeJson(const std::string& name, const Json& json);
    // A PNG of one colour; ".png" is added.
    void writeSprite(const std::string& name, int w, int h, Color32 rgba);

private:
    TempDir dir_{"tr-assets-"};
};

// A loopback address on which nothing listens.
std::string closedLoopbackUrl();

}  // namespace tr::test
