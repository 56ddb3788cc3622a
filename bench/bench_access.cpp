// What the screen-reader mirror costs the game (app/AccessTree.h), beside the draw
// signature every frame already takes (the ratio is the figure): the per-frame look at what
// the view is made from, on the game screen and on the stage select (its 16 tiles carry 1024
// cover squares); and the view made again with its JSON, which happens only when that look
// finds a change.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/AccessTree.h"
#include "app/App.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "server/Embedded.h"

namespace tr {
namespace {

// The app headless at 1080 x 1920 on the stage select, or on the game screen of stage 0.
struct Rig {
    std::string dir;
    halvern::EmbeddedServer server;
    std::unique_ptr<App> app;

    explicit Rig(bool board) {
        setLogToStderr(false);
        dir = std::filesystem::temp_directory_path() / ("tr-bench-access-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string err;
        if (!server.start(dir + "/server.db", &err)) throw std::runtime_error("no server: " + err);
        AppOptions o;
        o.headless = true;
        o.screenWidth = 1080, o.screenHeight = 1920;
        o.dataDir = dir + "/data", o.cacheDir = dir + "/cache";
        o.language = "ja";
        o.serviceUrl = o.siteUrl = "http://127.0.0.1:" + std::to_string(server.port());
        app = std::make_unique<App>(o, TR_BINARY_DIR);
        if (app->boot() != 0) throw std::runtime_error("boot: " + app->error());
        auto reach = [&](const char* name, double seconds) {
            for (double t = 0; t < seconds && !app->world().findLatest(name); t += 0.1) app->run(0.1);
            if (!app->tap(name)) throw std::runtime_error(std::string("never reached ") + name);
        };
        reach("StartButton", 10);
        app->run(3);
        reach("StartBtn", 5);
        app->run(1.5);
        if (board) {
            reach("Stage0", 5);
            app->run(3);
        }
    }
    ~Rig() {
        app.reset();
        server.stop();
        std::filesystem::remove_all(dir);
    }
};

const char* screenName(long board) { return board ? "game screen" : "stage select"; }

void BM_DrawSignature(benchmark::State& state) {
    Rig rig(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(drawSignature(rig.app->world()));
    state.SetLabel(std::string(screenName(state.range(0))) + ": what every frame looks at already");
}
BENCHMARK(BM_DrawSignature)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_AccessFacts(benchmark::State& state) {
    Rig rig(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(accessFacts(*rig.app));
    state.SetLabel(std::string(screenName(state.range(0))) + ": the mirror's look, every frame in the browser");
}
BENCHMARK(BM_AccessFacts)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_AccessView(benchmark::State& state) {
    Rig rig(state.range(0) != 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string json = accessJson(describeScreen(*rig.app));
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(screenName(state.range(0))) + ": the view made again, when the look finds a change");
}
BENCHMARK(BM_AccessView)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
