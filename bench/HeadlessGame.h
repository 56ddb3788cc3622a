// The whole app headless for the benchmarks: in a temporary folder of its own, against the
// service server run in-process, booted and brought to a screen by taps.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/App.h"
#include "platform/Engine.h"
#include "server/Embedded.h"

namespace tr {

struct HeadlessGame {
    std::string dir;
    halvern::EmbeddedServer server;
    std::unique_ptr<App> app;

    HeadlessGame(int w, int h, const std::string& tag) {
        setLogToStderr(false);
        dir = std::filesystem::temp_directory_path() / ("tr-bench-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string err;
        if (!server.start(dir + "/server.db", &err)) throw std::runtime_error("no server: " + err);
        AppOptions o;
        o.headless = true;
        o.screenWidth = w, o.screenHeight = h;
        o.dataDir = dir + "/data", o.cacheDir = dir + "/cache";
        o.language = "ja";
        o.serviceUrl = o.siteUrl = "http://127.0.0.1:" + std::to_string(server.port());
        app = std::make_unique<App>(o, TR_BINARY_DIR);
        if (app->boot() != 0) throw std::runtime_error("boot: " + app->error());
    }
    ~HeadlessGame() {
        app.reset();
        server.stop();
        std::filesystem::remove_all(dir);
    }
    // Waits up to `seconds` of game time for the control, then taps it.
    void reach(const char* name, double seconds) {
        for (double t = 0; t < seconds && !app->world().findLatest(name); t += 0.1) app->run(0.1);
        if (!app->tap(name)) throw std::runtime_error(std::string("never reached ") + name);
    }
};

}  // namespace tr
