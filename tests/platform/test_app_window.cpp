// The desktop window on SDL's dummy video driver: mouse and keys become touches and the
// back key in device pixels, the close button ends the loop, and drawing happens only
// when something visible changed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/World.h"
#include "platform/sdl/Window.h"
#include "support/AppHarness.h"

namespace tr {

class WindowTapProbe : public Component {
public:
    static int& taps() {
        static int n = 0;
        return n;
    }
    void OnTap() override { ++taps(); }
};
TR_COMPONENT(WindowTapProbe) {}

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowTapProbe::taps() = 0;
        assets.writeSprite("art/white", 200, 200, {255, 255, 255, 255});
        assets.writeJson(
            "scenes/Scene",
            {{"name", "Scene"},
             {"children",
              Json::array({{{"name", "Main Camera"},
                            {"position", {0, 0, -10}},
                            {"components", Json::array({{{"type", "Camera"}, {"orthographicSize", 5.68}}})}},
                           {{"name", "Target"},
                            {"components", Json::array({{{"type", "SpriteRenderer"}, {"sprite", "art/white"}},
                                                        {{"type", "BoxCollider2D"}},
                                                        {{"type", "WindowTapProbe"}}})}}})}});
        world.setAssets(std::make_shared<AssetStore>(assets.dir()));
        world.setScreenSize(1080, 1920);
        world.useVirtualClock(1.0 / 60);
        world.instantiate("scenes/Scene");
        std::string err;
        // The device screen at half size: every mouse position must be scaled up.
        if (!window.open("Tamble Reversi test", 1080, 1920, 540, 960, &err)) GTEST_SKIP() << "no video: " << err;
    }
    void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window.windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x, e.button.y = y;
        SDL_PushEvent(&e);
    }
    void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window.windowId();
        e.key.keysym.sym = k;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
    }
    test::TempAssets assets;
    World world;
    AppWindow window;
};

TEST_F(WindowTest, MouseClicksAreTouchesInDevicePixels) {
    window.pumpEvents(world);  // whatever the driver queued at start
    struct Case {
        int x, y;
        int taps;
        const char* what;
    };
    const Case cases[] = {
        {270, 480, 1, "window centre is the device centre, over the target"},
        {270 + 60, 480, 0, "60 window px right is 120 device px: off the 169 px target"},
        {270 + 30, 480 - 30, 1, "30 window px is 60 device px: still on it"},
        {135, 240, 0, "a quarter of the way in: nowhere near"},
    };
    for (const auto& c : cases) {
        WindowTapProbe::taps() = 0;
        mouse(SDL_MOUSEBUTTONDOWN, c.x, c.y);
        mouse(SDL_MOUSEBUTTONUP, c.x, c.y);
        EXPECT_TRUE(window.pumpEvents(world));
        world.frame();
        EXPECT_EQ(WindowTapProbe::taps(), c.taps) << c.what;
    }
    // A release without a press (the press began outside the window) is no tap.
    WindowTapProbe::taps() = 0;
    mouse(SDL_MOUSEBUTTONUP, 270, 480);
    window.pumpEvents(world);
    world.frame();
    EXPECT_EQ(WindowTapProbe::taps(), 0);
}

TEST_F(WindowTest, EscapeIsTheBackKeyAndClosingEndsTheLoop) {
    window.pumpEvents(world);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(window.pumpEvents(world));
    world.frame();
    EXPECT_TRUE(world.backKeyPressed());
    world.frame();
    EXPECT_FALSE(world.backKeyPressed()) << "one frame only";
    key(SDLK_a);
    window.pumpEvents(world);
    world.frame();
    EXPECT_FALSE(world.backKeyPressed());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window.pumpEvents(world));
}

TEST_F(WindowTest, DrawsOnlyWhenSomethingVisibleChanged) {
    window.pumpEvents(world);
    EXPECT_TRUE(window.drawIfNeeded(world));
    world.frame();
    EXPECT_FALSE(window.drawIfNeeded(world)) << "idle";
    world.find("Target")->getComponent<SpriteRenderer>()->color.g = 0;
    EXPECT_TRUE(window.drawIfNeeded(world));
    EXPECT_FALSE(window.drawIfNeeded(world));
}

}  // namespace
}  // namespace tr

namespace tr {
namespace {

// With no display SDL would pick a driver that draws nowhere and the game would run on
// unseen; the window build says why and stops instead.
TEST(AppWindowNoDisplay, SaysSoAndExitsNonZero) {
    test::TempAssets out;
    const std::string err = out.dir() + "/err.txt", script = out.dir() + "/quit.txt";
    ASSERT_TRUE(writeFileAtomic(script, "quit\n"));
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 " TR_BINARY_DIR
                            "/tamble-reversi --data-dir " + out.dir() + "/d --cache-dir " + out.dir() +
                            "/c --script " + script + " --service-url " + test::closedLoopbackUrl() + " 2>" + err;
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto text = readFile(err);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("no display to open a window on"), std::string::npos) << *text;
}

}  // namespace
}  // namespace tr
