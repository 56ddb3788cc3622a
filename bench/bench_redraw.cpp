// Frame times of the whole app's game screen, drawn by the software renderer: a full
// redraw and the redraw after one stone changed, at three phone sizes; and how long the
// game-over capture holds the main thread at 1080 x 1920 (reading the drawn frame back and
// handing it to the writer thread).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "HeadlessGame.h"
#include "app/App.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlScreenshot.h"
#include "server/Embedded.h"

namespace tr {
namespace {

// The app headless at w x h on the game screen of stage 0, against an in-process server.
struct BoardRig : HeadlessGame {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<WorldRenderer> renderer;

    BoardRig(int w, int h) : HeadlessGame(w, h, "redraw") {
        reach("StartButton", 10);
        app->run(3);
        reach("StartBtn", 5);
        app->run(1);
        reach("Stage0", 5);
        app->run(3);
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<WorldRenderer>(sdl);
        renderer->draw(app->world());
        app->world().frame();
        renderer->draw(app->world());  // pictures made at the sizes they rest at
    }
    ~BoardRig() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // The stone of a middle cell shown as the other colour.
    void flipOneStone() {
        BoxMng* b = GmMng::mng->box(27);
        b->Stone = b->Stone == 1 ? 2 : 1;
        b->showStone();
    }
};

std::string label(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

void BM_FullRedraw(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    BoardRig rig(w, h);
    for (auto _ : state) rig.renderer->drawFull(rig.app->world());
    state.counters["drawn"] = rig.renderer->lastStats().drawn;
    state.SetLabel(label(w, h) + " game screen, software renderer");
}
BENCHMARK(BM_FullRedraw)->Args({720, 1280})->Args({1080, 1920})->Args({1440, 3200})->Unit(benchmark::kMillisecond);

void BM_OneStoneRedraw(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    BoardRig rig(w, h);
    for (auto _ : state) {
        state.PauseTiming();
        rig.flipOneStone();
        state.ResumeTiming();
        rig.renderer->draw(rig.app->world());
    }
    state.counters["area%"] = 100.0 * rig.renderer->lastStats().area / (static_cast<double>(w) * h);
    state.SetLabel(label(w, h) + " one stone changed");
}
BENCHMARK(BM_OneStoneRedraw)->Args({720, 1280})->Args({1080, 1920})->Args({1440, 3200})->Unit(benchmark::kMillisecond);

// What the main thread spends on the game-over capture: read the drawn frame back and
// start the writer thread. (Real time: the writer runs alongside.)
void BM_GameOverCaptureStall(benchmark::State& state) {
    BoardRig rig(1080, 1920);
    SdlScreenshooter shots(rig.app->world());
    shots.setFrameSource([&rig](FramePixels& px) { return readFrame(rig.sdl, 1080, 1920, px); });
    shots.setWriteInBackground(true);
    int n = 0;
    for (auto _ : state) {
        shots.capture(rig.dir + "/shot" + std::to_string(n++ % 2) + ".png");
        shots.frameDrawn();
        state.PauseTiming();
        shots.finishWrites();
        state.ResumeTiming();
    }
    state.SetLabel("1080x1920, main thread only");
}
BENCHMARK(BM_GameOverCaptureStall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
