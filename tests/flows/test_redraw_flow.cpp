// Drawing only what changed shows exactly what drawing everything shows: a whole game,
// from the title through the stage select to the result, drawn frame by frame both ways
// by one renderer into two targets, compared pixel for pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include "game/GmMng.h"
#include "platform/Render.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPtr.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"

namespace tr::test {
namespace {

// Draws each frame of a World twice with a single WorldRenderer, draw() into changed_ and
// drawFull() into whole_, then reads both targets back and compares them. ready() has to be
// checked first, since SDL hands back null for a texture it cannot create. The owner calls
// afterFrame() once per frame and reads the public counters at the end.
class TwoWayDrawing {
public:
    TwoWayDrawing(World& world, int w, int h) : world_(world), w_(w), h_(h) {
        surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        changed_.reset(SDL_CreateTexture(sdl_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h));
        whole_.reset(SDL_CreateTexture(sdl_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h));
        renderer_ = std::make_unique<WorldRenderer>(sdl_.get());
    }
    bool ready() const { return changed_ && whole_; }

    // After each frame: draw what changed into one target, everything into the other.
    void afterFrame() {
        // A frame with nothing to draw is left out of `frames`, so `partial` is measured against
        // drawn frames only.
        if (!renderer_->needsDraw(world_)) return;
        SDL_SetRenderTarget(sdl_.get(), changed_.get());
        renderer_->draw(world_);
        // Copied before drawFull() runs on the same renderer, so the numbers describe the
        // changed-only pass.
        const auto stats = renderer_->lastStats();
        FramePixels a, b;
        readFrame(sdl_.get(), w_, h_, a);
        SDL_SetRenderTarget(sdl_.get(), whole_.get());
        renderer_->drawFull(world_);
        readFrame(sdl_.get(), w_, h_, b);
        ++frames;
        if (!stats.full) ++partial;
        minVisible = std::min(minVisible, stats.visible);
        if (a.argb != b.argb) {
            size_t i = 0;
            while (i < a.argb.size() && a.argb[i] == b.argb[i]) ++i;
            // Only the first mismatch is located, later ones are just counted. The index runs row
            // by row: at width 360, index 725 is pixel 5,2.
            if (mismatches++ == 0)
                firstMismatch = "frame " + std::to_string(world_.frameCount()) + " pixel " + std::to_string(i % w_) +
                                "," + std::to_string(i / w_);
        }
    }

    // minVisible starts far above any real count so the first drawn frame replaces it; if no frame
    // is ever drawn, it stays there and the test's upper limit fails.
    int frames = 0, partial = 0, mismatches = 0, minVisible = 1 << 30;
    std::string firstMismatch;

private:
    World& world_;
    int w_, h_;
    // Declared in the order they depend on each other, so they go in reverse.
    sdl::SurfacePtr surface_;
    sdl::RendererPtr sdl_;
    sdl::TexturePtr changed_, whole_;
    std::unique_ptr<WorldRenderer> renderer_;
};

TEST(Redraw, ChangedRectanglesShowWhatAFullRedrawShowsOverAWholeGame) {
    HealthyService svc;
    AppHarness h({"--service-url", svc.url(), "--site-url", svc.url(), "--screen", "360x640"});
    h.prefs().setInt("setStageLv", 0);
    TwoWayDrawing draw(h.world(), 360, 640);
    ASSERT_TRUE(draw.ready());
    h.world().addEndOfFrameHook([&draw] { draw.afterFrame(); });
    auto active = [&](const char* name) { return h.find(name) != nullptr; };

    ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10));
    ASSERT_TRUE(h.tap("StartButton"));
    h.run(2.6);
    ASSERT_TRUE(h.tap("StartBtn"));
    h.run(0.5);
    ASSERT_TRUE(h.tap("Stage0"));
    // Each round waits for the player's turn or the result, then taps the lowest-numbered square
    // whose collider is enabled. The limit of 40 rounds stops a stalled game from looping forever;
    // the wait after the loop then reports it.
    for (int moves = 0; moves < 40 && !active("ResultScene"); ++moves) {
        h.runUntil([&] { return active("ResultScene") || (GmMng::turn && GmMng::mng && !GmMng::mng->moveTaken); }, 30);
        for (int n = 0; n < 64; ++n) {
            Object* box = h.find("Box" + std::to_string(n));
            auto* col = box ? box->getComponent<BoxCollider2D>() : nullptr;
            if (col && col->enabled) {
                ASSERT_TRUE(h.tap("Box" + std::to_string(n)));
                break;
            }
        }
    }
    ASSERT_TRUE(h.runUntil([&] { return active("ResultScene"); }, 30)) << "the game never ended";
    h.run(1.0);

    EXPECT_EQ(draw.mismatches, 0) << "of " << draw.frames << " frames; first at " << draw.firstMismatch;
    // Integer division: of 101 drawn frames, at least 51 must be partial.
    EXPECT_GT(draw.partial, draw.frames / 2) << "most frames redraw only what changed";
    EXPECT_LT(draw.minVisible, 120) << "what lies under the opaque game screen is not drawn";
}

}  // namespace
}  // namespace tr::test
