// The desktop window on SDL's dummy video driver: mouse and keys become touches and the
// back key in device pixels, the close button ends the loop, and drawing happens only
// when something visible changed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPtr.h"
#include "platform/sdl/SdlScreenshot.h"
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
    void addLabel();
    test::TempAssets assets;
    World world;
    AppWindow window;
};

// A line of text and a picture with detail (a plain one looks alike at any size) on a
// canvas over the target.
void WindowTest::addLabel() {
    sdl::SurfacePtr checker(SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(checker);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            static_cast<Uint32*>(checker->pixels)[y * checker->pitch / 4 + x] = (x / 7 + y / 7) % 2 ? 0xFFE03020 : 0xFF2040E0;
    ASSERT_EQ(IMG_SavePNG(checker.get(), (assets.dir() + "/art/checker.png").c_str()), 0);
    assets.writeJson(
        "scenes/Label",
        {{"name", "Label"},
         {"components", Json::array({{{"type", "Canvas"}},
                                     {{"type", "CanvasScaler"}, {"referenceResolution", {1080, 1920}}},
                                     {{"type", "RectTransform"}}})},
         {"children", Json::array({{{"name", "Line"},
                                    {"components", Json::array({{{"type", "RectTransform"},
                                                                 {"anchoredPosition", {0, 500}},
                                                                 {"sizeDelta", {900, 200}}},
                                                                {{"type", "Text"},
                                                                 {"text", "もりのタンブル 123"},
                                                                 {"fontSize", 80},
                                                                 {"color", {1, 1, 1, 1}}}})}},
                                   {{"name", "Picture"},
                                    {"components", Json::array({{{"type", "RectTransform"},
                                                                 {"anchoredPosition", {0, -500}},
                                                                 {"sizeDelta", {300, 300}}},
                                                                {{"type", "Image"}, {"sprite", "art/checker"}}})}}})}});
    world.instantiate("scenes/Label");
}

// The frame is drawn at the window's own pixel size: half the device's pixels in a window
// half its size; in one of the device's size exactly what the headless renderer draws; in
// one of another shape as large as fits, between bars, with clicks still in device pixels.
TEST_F(WindowTest, TheFrameIsDrawnAtTheWindowsPixelSize) {
    addLabel();
    window.pumpEvents(world);
    ASSERT_TRUE(window.drawIfNeeded(world));
    EXPECT_EQ(window.frameWidth(), 540);
    EXPECT_EQ(window.frameHeight(), 960);
    FramePixels half;
    ASSERT_TRUE(window.readFrame(world, half));
    EXPECT_EQ(half.width, 540);
    {
        // A screenshot still has the device's size.
        SdlScreenshooter shots(world);
        shots.setFrameSource([this](FramePixels& px) { return window.readFrame(world, px); });
        const std::string file = assets.dir() + "/shot.png";
        ASSERT_TRUE(shots.saveFrame(file));
        sdl::SurfacePtr png(IMG_Load(file.c_str()));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->w, 1080);
        EXPECT_EQ(png->h, 1920);
    }

    SDL_SetWindowSize(window.sdlWindow(), 1080, 1920);
    window.pumpEvents(world);
    world.frame();  // as the window's loop runs it: a frame between two draws
    ASSERT_TRUE(window.drawIfNeeded(world)) << "a new size is drawn anew";
    ASSERT_EQ(window.frameWidth(), 1080);
    ASSERT_EQ(window.frameHeight(), 1920);
    FramePixels full, headless;
    ASSERT_TRUE(window.readFrame(world, full));
    {
        sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::RendererPtr sw(SDL_CreateSoftwareRenderer(surface.get()));
        WorldRenderer r(sw.get());
        r.draw(world);
        ASSERT_TRUE(readFrame(sw.get(), 1080, 1920, headless));
    }
    EXPECT_TRUE(full.argb == headless.argb) << "the window's frame at the device's size is the headless one";

    SDL_SetWindowSize(window.sdlWindow(), 1000, 960);
    window.pumpEvents(world);
    window.drawIfNeeded(world);
    EXPECT_EQ(window.frameWidth(), 540);
    EXPECT_EQ(window.frameHeight(), 960);
    struct Case {
        int x, taps;
        const char* what;
    };
    for (const Case& c : {Case{500, 1, "the window's centre is the device's centre"},
                          Case{500 + 60, 0, "60 window px right is 120 device px: off the target"},
                          Case{100, 0, "on the bar beside the frame"}}) {
        WindowTapProbe::taps() = 0;
        mouse(SDL_MOUSEBUTTONDOWN, c.x, 480);
        mouse(SDL_MOUSEBUTTONUP, c.x, 480);
        window.pumpEvents(world);
        world.frame();
        EXPECT_EQ(WindowTapProbe::taps(), c.taps) << c.what;
    }
}

// A size the window manager sets arrives while the loop is idle, when the last call drew
// nothing: the new size must still be laid out, centred, as large as fits, and clicks
// mapped through it.
TEST_F(WindowTest, AResizeAfterAnIdleFrameIsLaidOutAgain) {
    window.pumpEvents(world);
    ASSERT_TRUE(window.drawIfNeeded(world));
    world.frame();
    ASSERT_FALSE(window.drawIfNeeded(world)) << "idle";
    struct Case {
        int w, h, frameW, frameH;
    };
    for (const Case& c : {Case{900, 700, 394, 700}, Case{300, 960, 300, 533}, Case{540, 960, 540, 960}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_SetWindowSize(window.sdlWindow(), c.w, c.h);
        window.pumpEvents(world);
        world.frame();
        ASSERT_TRUE(window.drawIfNeeded(world));
        EXPECT_EQ(window.frameWidth(), c.frameW);
        EXPECT_EQ(window.frameHeight(), c.frameH);
        world.frame();
        EXPECT_FALSE(window.drawIfNeeded(world));
        WindowTapProbe::taps() = 0;
        mouse(SDL_MOUSEBUTTONDOWN, c.w / 2, c.h / 2);
        mouse(SDL_MOUSEBUTTONUP, c.w / 2, c.h / 2);
        window.pumpEvents(world);
        world.frame();
        EXPECT_EQ(WindowTapProbe::taps(), 1) << "the window's centre is the device's centre";
    }
}

// A lost render device takes every texture with it (the frame's too): the next frame makes
// each picture and text again and is drawn whole. A lost render target keeps the textures
// but the frame is drawn whole again. Either way nothing changed in the world, and the
// frame must equal the one drawn from scratch before. (The software renderer loses
// nothing, so what is checked is what the window does about it.)
TEST_F(WindowTest, AfterARenderResetEverythingIsMadeAndDrawnAgain) {
    addLabel();
    window.pumpEvents(world);
    ASSERT_TRUE(window.drawIfNeeded(world));
    FramePixels first;
    ASSERT_TRUE(window.readFrame(world, first));
    const long long madeAtFirst = window.drawer()->texturesMade();
    ASSERT_GE(madeAtFirst, 3) << "two pictures and a text";
    ASSERT_FALSE(window.drawIfNeeded(world));

    struct Case {
        Uint32 event;
        long long made;  // textures made again
    };
    for (const Case& c : {Case{SDL_RENDER_TARGETS_RESET, 0}, Case{SDL_RENDER_DEVICE_RESET, madeAtFirst}}) {
        SCOPED_TRACE(c.event);
        const long long before = window.drawer()->texturesMade();
        SDL_Event e{};
        e.type = c.event;
        SDL_PushEvent(&e);
        window.pumpEvents(world);
        ASSERT_TRUE(window.drawIfNeeded(world)) << "drawn again, though nothing changed";
        EXPECT_TRUE(window.drawer()->lastStats().full);
        EXPECT_EQ(window.drawer()->texturesMade() - before, c.made);
        FramePixels after;
        ASSERT_TRUE(window.readFrame(world, after));
        EXPECT_TRUE(after.argb == first.argb) << "the frame is whole again";
        EXPECT_FALSE(window.drawIfNeeded(world));
    }
}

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
