// What the screen-reader mirror costs the game (app/AccessTree.h), beside the draw
// signature every frame already takes (the ratio is the figure): the per-frame look at what
// the view is made from, on the game screen and on the stage select (its 16 tiles carry 1024
// cover squares); and the view made again with its JSON, which happens only when that look
// finds a change.
#include <benchmark/benchmark.h>

#include <string>

#include "HeadlessGame.h"
#include "app/AccessTree.h"
#include "platform/DrawList.h"

namespace tr {
namespace {

// The app at 1080 x 1920 on the stage select, or on the game screen of stage 0.
struct Rig : HeadlessGame {
    explicit Rig(bool board) : HeadlessGame(1080, 1920, "access") {
        reach("StartButton", 10);
        app->run(3);
        reach("StartBtn", 5);
        app->run(1.5);
        if (board) {
            reach("Stage0", 5);
            app->run(3);
        }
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
