// CPU time of the engine's drawing and template instantiation: one frame of 200 sprites
// (plus a UI canvas with texts) drawn by the software renderer at 1080 x 1920, the cost
// of deciding that an idle screen needs no drawing, and instantiating a 100-object template.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/sdl/Renderer.h"

namespace tr {
namespace {

const std::string kAssets = std::string(TR_BINARY_DIR) + "/assets";

// Builds the benchmark template as JSON: a camera, a board picture, `count` sprites in rows of ten
// and a canvas with four texts. Everything hangs under one root, so a single instantiate() makes
// the whole scene.
Json spriteScene(int count) {
    Json children = Json::array();
    children.push_back({{"name", "Main Camera"},
                        {"position", {0, 0, -10}},
                        {"components", Json::array({{{"type", "Camera"}, {"orthographicSize", 5.68}}})}});
    children.push_back({{"name", "Board"}, {"components", Json::array({{{"type", "SpriteRenderer"}, {"sprite", "art/board/board"}}})}});
    for (int i = 0; i < count; ++i) {
        // Column i % 10, row i / 10 in whole numbers: sprite 37 is column 7 of row 3, at x = -2.8
        // + 4.34 = 1.54 and y = -4.5 + 1.41 = -3.09. With 200 sprites the grid has 20 rows and
        // ends at y = 4.43.
        float x = -2.8f + (i % 10) * 0.62f, y = -4.5f + (i / 10) * 0.47f;
        // Neighbours differ in picture, depth and sorting order, and are slightly transparent, so
        // the renderer has to sort and blend them instead of copying one picture 200 times.
        children.push_back({{"name", "S" + std::to_string(i)},
                            {"position", {x, y, -1.0f - i * 0.001f}},
                            {"components", Json::array({{{"type", "SpriteRenderer"},
                                                         {"sprite", i % 2 ? "art/board/stone_black" : "art/board/stone_white"},
                                                         {"color", {1, 1, 1, 0.9}},
                                                         {"sortingOrder", i % 3}}})}});
    }
    Json texts = Json::array();
    // Four different strings (0, 7, 14 and 21 after the word), 80 units apart from 400 down to
    // 160, so no text can stand for another.
    for (int i = 0; i < 4; ++i)
        texts.push_back({{"name", "T" + std::to_string(i)},
                         {"components", Json::array({{{"type", "RectTransform"}, {"anchoredPosition", {0, 400 - i * 80}}, {"sizeDelta", {500, 70}}},
                                                     {{"type", "Text"}, {"text", "スコア " + std::to_string(i * 7)}, {"fontSize", 40}}})}});
    children.push_back({{"name", "Canvas"},
                        {"components", Json::array({{{"type", "Canvas"}},
                                                    {{"type", "CanvasScaler"}, {"referenceResolution", {640, 1136}}},
                                                    {{"type", "RectTransform"}}})},
                        {"children", texts}});
    return {{"name", "Bench"}, {"children", children}};
}

// The 200-sprite scene and a software renderer that draws into a plain 1080 x 1920 surface, so no
// window or display is needed.
struct DrawRig {
    World world;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<WorldRenderer> renderer;
    // The asset store has to be set before the template is added to it, and the template added
    // before it is instantiated.
    DrawRig() {
        setLogToStderr(false);
        world.setAssets(std::make_shared<AssetStore>(kAssets));
        world.setScreenSize(1080, 1920);
        world.useVirtualClock(1.0 / 60);
        world.assets().addTemplate("bench/Sprites", spriteScene(200));
        world.instantiate("bench/Sprites");
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = std::make_unique<WorldRenderer>(sdl);
        renderer->draw(world);  // textures and texts loaded once, as after the first frame
    }
    // The WorldRenderer goes first, by hand: left to its member destructor it would outlive the
    // SDL renderer it was built on. That renderer in turn goes before the surface it draws into.
    ~DrawRig() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
};

// The figure covers the world's frame as well as the drawing. drawFull() is used because the scene
// is at rest after the rig's first draw.
void BM_DrawFrame200Sprites(benchmark::State& state) {
    DrawRig rig;
    for (auto _ : state) {
        rig.world.frame();
        rig.renderer->drawFull(rig.world);
    }
    state.SetLabel("1080x1920 software renderer, all of it");
}
BENCHMARK(BM_DrawFrame200Sprites)->Unit(benchmark::kMillisecond);

void BM_IdleFrameNeedsNoDraw(benchmark::State& state) {
    DrawRig rig;
    for (auto _ : state) {
        rig.world.frame();
        // Compared with the picture the rig drew in its constructor; the answer is only kept from
        // being optimised away, not checked.
        bool need = rig.renderer->needsDraw(rig.world);
        benchmark::DoNotOptimize(need);
    }
    state.SetLabel("frame + visible-state signature, 200 sprites");
}
BENCHMARK(BM_IdleFrameNeedsNoDraw)->Unit(benchmark::kMicrosecond);

void BM_Instantiate100ObjectTemplate(benchmark::State& state) {
    setLogToStderr(false);
    World world;
    world.setAssets(std::make_shared<AssetStore>(kAssets));
    world.useVirtualClock(1.0 / 60);
    Json children = Json::array();
    // 99 boxes and the root make the 100 objects; two components on each box make the 198. Rows
    // hold eight: box 98 is column 2 of row 12, at (1.4, 8.4).
    for (int i = 0; i < 99; ++i)
        children.push_back({{"name", "Box" + std::to_string(i)},
                            {"position", {i % 8 * 0.7, i / 8 * 0.7, 0}},
                            {"components", Json::array({{{"type", "SpriteRenderer"}, {"sprite", "art/board/cell_empty"}},
                                                        {{"type", "BoxCollider2D"}}})}});
    world.assets().addTemplate("bench/Hundred", {{"name", "Root"}, {"children", children}});
    for (auto _ : state) {
        Object* root = world.instantiate("bench/Hundred");
        benchmark::DoNotOptimize(root);
        // The copy is destroyed, and a frame run to carry that out, off the clock; otherwise the
        // copies would pile up and later iterations would run in a fuller world.
        state.PauseTiming();
        world.destroy(root);
        world.frame();
        state.ResumeTiming();
    }
    state.SetLabel("100 objects, 198 components");
}
BENCHMARK(BM_Instantiate100ObjectTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tr

BENCHMARK_MAIN();
