// CPU time of the game: one whole headless game through the real game screen objects
// (taps through the input path, virtual clock, no drawing), one turn scan, and the
// creation of the game screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/DataMng.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "screens/UiMng.h"

namespace tr {
namespace {

// A world with the services the game screen asks for, without a window or sound. `svc` holds
// pointers to `prefs` and `audio`, and setServices() is given the address of `svc`, so a Rig must
// stay where it was built, and only one can be in use at a time.
struct Rig {
    PrefStore prefs;
    SilentAudio audio;
    Services svc;
    std::unique_ptr<World> world;

    Rig() {
        setLogToStderr(false);
        svc.prefs = &prefs;
        svc.audio = &audio;
        setServices(&svc);
        // A fixed seed: the cells picked in BM_WholeGame follow the same random sequence on every
        // run.
        seedRandom(5);
        world = std::make_unique<World>();
        world->useVirtualClock(1.0 / 60);
        world->setScreenSize(640, 1136);
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        // An object with nothing but a name, made when a game ends; resultShown() and clear() find
        // it by that name.
        world->assets().addTemplate("bench/Result", Json{{"name", "BenchResult"}});
        // tapCell() turns cell positions into screen points through Camera::main(), so the world
        // needs a camera before any tap.
        Object* cam = world->createObject("Main Camera");
        cam->transform.localPosition = {0, 0, -10};
        cam->addComponent<Camera>();
        for (int i = 0; i < 10; ++i) UiMng::bigNums[i] = world->assets().sprite("art/digits/big_" + std::to_string(i));
        world->instantiate("scenes/BootData");
    }
    // The world goes while the services are still set, as its objects may use them on the way out;
    // only then is the pointer to `svc` taken back.
    ~Rig() {
        world.reset();
        setServices(nullptr);
    }
    // The result template is swapped before any frame has run, so the end of the game makes the
    // bare BenchResult object.
    GmMng* newGame() {
        Object* root = world->instantiate("scenes/GameScene");
        auto* gm = root->getComponent<GmMng>();
        gm->ResultScene = TemplateRef{"bench/Result"};
        return gm;
    }
    // A result that is marked for destruction but still among the roots does not count, or the
    // next game would seem over at once.
    bool resultShown() const {
        for (auto& r : world->roots())
            if (r->name() == "BenchResult" && !r->destroyPending()) return true;
        return false;
    }
    void clear(GmMng* gm) {
        world->destroy(&gm->object());
        for (auto& r : world->roots())
            if (r->name() == "BenchResult") world->destroy(r.get());
        // Carries out the destructions asked for above, so the next game starts without the old
        // screen.
        world->frame();
    }
};

// Only queues the tap, at the cell's centre in screen pixels; it reaches the game in a later
// World::frame().
void tapCell(World& w, BoxMng* b) {
    Vec3 p = b->object().worldPosition();
    Vec2 s = Camera::main()->worldToScreen(p.x, p.y, w.screenWidth(), w.screenHeight());
    w.queueTap(s.x, s.y);
}

void BM_WholeGame(benchmark::State& state) {
    Rig rig;
    rig.prefs.setInt("setStageLv", static_cast<int>(state.range(0)));
    long moves = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GmMng* gm = rig.newGame();
        state.ResumeTiming();
        while (!rig.resultShown()) {
            // One tap a turn: once moveTaken is set, frames just run on. The cells open to a move
            // are those whose collider is enabled.
            if (GmMng::turn && !gm->moveTaken) {
                std::vector<BoxMng*> legal;
                for (int n = 0; n < 64; ++n)
                    if (gm->box(n)->myCol->enabled) legal.push_back(gm->box(n));
                if (!legal.empty()) {
                    tapCell(*rig.world, legal[randomRange(0, static_cast<int>(legal.size()))]);
                    ++moves;
                }
            }
            rig.world->frame();
            ++frames;
        }
        state.PauseTiming();
        rig.clear(gm);
        state.ResumeTiming();
    }
    // kAvgIterations divides the sum by the number of games: 90 moves over 3 games show as 30.
    state.counters["player_moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeGame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One player's turn scan of a middle-game position: 64 legality tests and the decision.
void BM_TurnScan(benchmark::State& state) {
    Rig rig;
    GmMng* gm = rig.newGame();
    // Read by row and column: n = 11 is row 1, column 3, a 'W', so that cell gets Stone 1; 'B'
    // gives 2 and '.' gives 0.
    const char* rows[8] = {"..B.....", "..BWW...", ".BBWBW..", "..WWBB..", "..BWWB..", "...B.W..", "........", "........"};
    for (int n = 0; n < 64; ++n) {
        char c = rows[n / 8][n % 8];
        gm->box(n)->Stone = c == 'W' ? 1 : c == 'B' ? 2 : 0;
    }
    for (auto _ : state) {
        // Put back each time, so every pass starts from the same side whatever Init() leaves
        // there.
        GmMng::turn = false;
        gm->Init();
        benchmark::DoNotOptimize(GmMng::score);
    }
}
BENCHMARK(BM_TurnScan)->Unit(benchmark::kMicrosecond);

void BM_CreateGameScreen(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        // Instantiation alone is timed; what the screen does in its first frame falls into
        // clear(), off the clock.
        GmMng* gm = rig.newGame();
        state.PauseTiming();
        rig.clear(gm);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateGameScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
