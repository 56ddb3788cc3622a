// Drawing: what lands on which pixel, in screenshots drawn by the software renderer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/Assets.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPtr.h"
#include "platform/sdl/SdlScreenshot.h"
#include "support/AppHarness.h"

namespace tr {
namespace {

using test::TempAssets;

// Alpha is left out, so pixels are compared by colour alone, on a scale of 0 to 255 and not the 0
// to 1 of the scene's colours.
struct Rgb {
    int r, g, b;
};

// A decoded PNG for reading pixels.
class Picture {
public:
    // A file that cannot be read leaves the surface null. The other accessors do not check for
    // that, so ok() must be asked first. RGBA32 fixes the byte order in memory as r, g, b, a on
    // any machine, which at() relies on.
    explicit Picture(const std::string& file) {
        sdl::SurfacePtr raw(IMG_Load(file.c_str()));
        if (raw) s_.reset(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
    }
    bool ok() const { return s_ != nullptr; }
    int w() const { return s_->w; }
    int h() const { return s_->h; }
    Rgb at(int x, int y) const {
        // Rows are stepped by pitch, which is in bytes and may be more than 4 * w. x and y are not
        // checked against the picture's size.
        auto* p = static_cast<const Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

private:
    sdl::SurfacePtr s_;
};

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 3) {
    // The tolerance is per channel and leaves room for rounding: half alpha over black may come
    // out as 127 or 128.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << got.r << "," << got.g << "," << got.b << " is not " << want.r
                                         << "," << want.g << "," << want.b;
}

// Left half red, right half blue: shows mirroring.
void writeSplitSprite(const std::string& file) {
    // The picture is written straight to disk, so its directory may have to be made first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    sdl::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGBA32));
    SDL_Rect left{0, 0, 100, 200}, right{100, 0, 100, 200};
    SDL_FillRect(s.get(), &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s.get(), &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    IMG_SavePNG(s.get(), file.c_str());
}

// Builds the scene entry for one sprite. Depth is p.z, and with the camera at z = -10 a smaller z
// is nearer. The sorting order goes first and depth only settles ties.
Json sprite(const std::string& name, Vec3 p, Color c, int order = 0, Vec3 scale = {1, 1, 1},
            const std::string& art = "art/white", bool active = true) {
    return {{"name", name},
            {"active", active},
            {"position", {p.x, p.y, p.z}},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components", Json::array({{{"type", "SpriteRenderer"},
                                         {"sprite", art},
                                         {"color", {c.r, c.g, c.b, c.a}},
                                         {"sortingOrder", order}}})}};
}

// No anchors are given, so pos is measured from the defaults, which the tests here see as the
// centre of the canvas, with y going up.
Json uiNode(const std::string& name, Vec2 pos, Vec2 size, Json graphic) {
    return {{"name", name},
            {"components",
             Json::array({{{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}},
                          graphic})}};
}

// With a reference of 640 x 1136, a 1080 pixel wide screen gives 1080 / 640 = 1.6875 pixels per
// unit. The world is not scaled by this, only what is under the canvas.
Json canvas(const std::string& name, int order, Json children) {
    return {{"name", name},
            {"components",
             Json::array({{{"type", "Canvas"}, {"sortOrder", order}},
                          {{"type", "CanvasScaler"}, {"referenceResolution", {640, 1136}}},
                          {{"type", "RectTransform"}}})},
            {"children", children}};
}

// orthographicSize is half the visible height, so 1920 pixels show 11.36 world units: about 169
// pixels per unit, and about 3.2 units to either side of the centre. The positions in the tests
// below are chosen to fit in that.
const Json kCamera = {{"name", "Main Camera"},
                      {"position", {0, 0, -10}},
                      {"components", Json::array({{{"type", "Camera"},
                                                   {"orthographicSize", 5.68},
                                                   {"backgroundColor", {0, 0, 0, 1}}}})}};

// A world of our own scene, with a screenshooter at 1080 x 1920.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        // White art lets the sprite's colour come through unchanged, so one picture serves for
        // each plain coloured sprite.
        assets.writeSprite("art/white", 200, 200, {255, 255, 255, 255});
        writeSplitSprite(assets.dir() + "/art/split.png");
        world.setAssets(std::make_shared<AssetStore>(assets.dir()));
        world.setScreenSize(1080, 1920);
        world.useVirtualClock(1.0 / 60);
    }
    void load(const Json& children) {
        // The scene goes through a file, so a test's Json takes the same way into the world as a
        // prefab named by its path.
        assets.writeJson("scenes/Scene", {{"name", "Scene"}, {"children", children}});
        world.instantiate("scenes/Scene");
    }
    // A failed save is only reported here. The test goes on with the Picture, so callers assert
    // ok() before they read a pixel.
    std::unique_ptr<Picture> shoot() {
        SdlScreenshooter shots(world);
        std::string file = assets.dir() + "/shot.png";
        EXPECT_TRUE(shots.saveFrame(file));
        return std::make_unique<Picture>(file);
    }
    // World point to screen pixel.
    std::pair<int, int> px(float x, float y) {
        // Needs a loaded scene with a camera in it, since main() is used without a check. The
        // result counts from the top left, as Picture::at does, and its fraction is cut off.
        Vec2 p = Camera::main()->worldToScreen(x, y, 1080, 1920);
        return {static_cast<int>(p.x), static_cast<int>(p.y)};
    }
    TempAssets assets;
    World world;
};

TEST_F(Drawing, SpritesLandWhereTheCameraPutsThemInTheRightOrder) {
    load(Json::array({kCamera,
                      sprite("Red", {-2, 3, 0}, {1, 0, 0, 1}),
                      // A higher sorting order wins over depth.
                      sprite("HighOrderFar", {2, 3, 5}, {0, 1, 0, 1}, 1),
                      sprite("LowOrderNear", {2, 3, -5}, {0, 0, 1, 1}, 0),
                      // Same order: the nearer one is drawn over the farther one.
                      sprite("NearCyan", {-2, 0, -5}, {0, 1, 1, 1}),
                      sprite("FarYellow", {-2, 0, 5}, {1, 1, 0, 1}),
                      // Same order and depth: scene order, later on top.
                      sprite("First", {2, 0, 0}, {1, 0, 1, 1}),
                      sprite("Second", {2, 0, 0}, {1, 1, 1, 1}),
                      sprite("Mirrored", {-2, -3, 0}, {1, 1, 1, 1}, 0, {-1, 1, 1}, "art/split"),
                      sprite("Plain", {2, -3, 0}, {1, 1, 1, 1}, 0, {1, 1, 1}, "art/split"),
                      sprite("Flat", {0, -4.5f, 0}, {1, 1, 1, 1}, 0, {0, 1, 1}),
                      sprite("Hidden", {0, 1.5f, 0}, {1, 1, 1, 1}, 0, {1, 1, 1}, "art/white", false),
                      sprite("HalfRed", {0, -1.5f, 0}, {1, 0, 0, 0.5f}),
                      sprite("Wide", {0, 5, 0}, {0, 0, 1, 1}, 0, {3, 0.5f, 1})}));
    auto pic = shoot();
    ASSERT_TRUE(pic->ok());
    ASSERT_EQ(pic->w(), 1080);
    struct Case {
        const char* what;
        float x, y;
        Rgb want;
    };
    // The 200 pixel art is one world unit wide, so the red sprite at x = -2 ends at -2.5: -2.45 is
    // inside by about 8 pixels and -2.6 outside. The wide one reaches 1.5 to the side, and at half
    // height ends at 5.25, below the 5.35 checked.
    const Case cases[] = {
        {"red sprite centre", -2, 3, {255, 0, 0}},
        {"red sprite inside its edge", -2.45f, 3.45f, {255, 0, 0}},
        {"just outside the red sprite", -2.6f, 3, {0, 0, 0}},
        {"sorting order beats depth", 2, 3, {0, 255, 0}},
        {"nearer on top", -2, 0, {0, 255, 255}},
        {"later on top", 2, 0, {255, 255, 255}},
        {"mirrored: left shows the right half", -2.25f, -3, {0, 0, 255}},
        {"mirrored: right shows the left half", -1.75f, -3, {255, 0, 0}},
        {"unmirrored left", 1.75f, -3, {255, 0, 0}},
        {"zero scale draws nothing", 0, -4.5f, {0, 0, 0}},
        {"inactive draws nothing", 0, 1.5f, {0, 0, 0}},
        {"half alpha over black", 0, -1.5f, {128, 0, 0}},
        {"scaled 3 wide", 1.3f, 5, {0, 0, 255}},
        {"scaled half high", 0, 5.35f, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto [x, y] = px(c.x, c.y);
        EXPECT_TRUE(near(pic->at(x, y), c.want)) << c.what << " at " << x << "," << y;
    }
}

TEST_F(Drawing, UiDrawsOverTheWorldInCanvasOrder) {
    Json img = [](Color c) {
        return Json{{"type", "Image"}, {"color", {c.r, c.g, c.b, c.a}}};
    }({1, 0.5f, 0, 1});
    // The blue sprite has a sorting order of 100, far above either canvas, to show that sorting
    // orders in the world do not compete with the UI. At scale 4 it is about 676 pixels wide and
    // sticks out beyond the orange image.
    load(Json::array({kCamera, sprite("UnderUi", {0, 0, 0}, {0, 0, 1, 1}, 100, {4, 4, 1}),
                      // Listed first but sorted higher: drawn last.
                      canvas("Top", 5, Json::array({uiNode("Green", {0, 0}, {100, 100}, {{"type", "Image"}, {"color", {0, 1, 0, 1}}})})),
                      canvas("Bottom", 0,
                             Json::array({uiNode("Orange", {0, 0}, {300, 100}, img),
                                          uiNode("Off", {0, -300}, {300, 100},
                                                 {{"type", "Image"}, {"color", {1, 1, 1, 1}}, {"enabled", false}})}))}));
    auto pic = shoot();
    ASSERT_TRUE(pic->ok());
    // 1080 / 640 = 1.6875 px per canvas unit; canvas (0, 0) is the screen centre.
    EXPECT_TRUE(near(pic->at(540, 960), {0, 255, 0})) << "higher canvas on top";
    // Green is 100 units, or 169 pixels, wide and ends about 84 from the centre, so 120 is past
    // it. Orange is 300 units, or 506 pixels, and ends at 253, so 270 is past that but still on
    // the blue sprite, which ends at 338.
    EXPECT_TRUE(near(pic->at(540 + 120, 960), {255, 128, 0})) << "UI over world";
    EXPECT_TRUE(near(pic->at(540 + 270, 960), {0, 0, 255})) << "world around the UI";
    // 300 canvas units down are 506 pixels. That is below the blue sprite too, so a disabled image
    // leaves the camera's black background.
    EXPECT_TRUE(near(pic->at(540, 960 + 506), {0, 0, 0})) << "a disabled image draws nothing";
}

TEST_F(Drawing, JapaneseTextRendersRealGlyphs) {
    ASSERT_FALSE(findUiFontFile().empty()) << "no font for Japanese (fonts-ipafont-gothic)";
    auto text = [](const std::string& name, const std::string& s, float y) {
        return uiNode(name, {0, y}, {600, 120},
                      {{"type", "Text"}, {"text", s}, {"fontSize", 60}, {"color", {1, 1, 1, 1}}});
    };
    load(Json::array({kCamera, canvas("Canvas", 0,
                                      Json::array({text("A", "日本語", 200), text("B", "漢字表", 0),
                                                   text("Wrapped", "あいうえお かきくけこ さしすせそ", -300)}))}));
    auto pic = shoot();
    ASSERT_TRUE(pic->ok());
    // Each text's rectangle on screen: 600 x 120 canvas units around its centre.
    auto lit = [&](int cy, std::vector<bool>* mask) {
        int n = 0;
        for (int y = cy - 101; y < cy + 101; ++y)
            for (int x = 540 - 506; x < 540 + 506; ++x) {
                Rgb p = pic->at(x, y);
                // A sum over the three channels, so a grey edge pixel counts once it averages more
                // than 100.
                bool on = p.r + p.g + p.b > 300;
                n += on;
                if (mask) mask->push_back(on);
            }
        return n;
    };
    std::vector<bool> a, b;
    // 200 units up are 337.5 pixels, rounded to 338.
    int litA = lit(960 - 338, &a), litB = lit(960, &b);
    EXPECT_GT(litA, 2000);
    EXPECT_GT(litB, 2000);
    // Missing glyphs would draw the same boxes for any three characters.
    EXPECT_NE(a, b) << "different Japanese words look the same: glyphs missing";
    // Too long for one line at this width: it wraps below its centre line as well.
    int wrapCentre = 960 + 506;
    // Counts rows with any lit pixel. Fifteen full-width characters at size 60 need about 900
    // units and the box has 600, so the text must wrap. One line is about 101 pixels high at this
    // scale, so more than 100 lit rows take a second line.
    int rowsLit = 0;
    for (int y = wrapCentre - 150; y < wrapCentre + 150; ++y) {
        bool any = false;
        for (int x = 40; x < 1040 && !any; ++x) any = pic->at(x, y).r > 150;
        rowsLit += any;
    }
    EXPECT_GT(rowsLit, 100) << "two or more lines";
}

// Drawn into a scaled output (a window of another size than the device's screen), a line
// that fits its width at the device's size stays one line: a font's widths do not scale
// exactly, and a web page's lines are measured to the pixel.
TEST_F(Drawing, AScaledOutputKeepsALineThatFitsItsWidthOnOneLine) {
    const std::string line = "together with a random identifier the app makes on your device";
    const std::string fontFile = findUiFontFile();
    if (fontFile.empty()) GTEST_SKIP() << "no font here";
    // SDL_ttf has to be started before the font below is opened, and no renderer has been made yet
    // that could have done it.
    sdlMediaInit();
    sdl::FontPtr font(TTF_OpenFont(fontFile.c_str(), 40));
    ASSERT_TRUE(font);
    int width = 0;
    // The exact width at size 40 becomes the width of the text's box, with nothing to spare. The
    // canvas reference equals the screen, so one unit is one pixel and any rounding up of the
    // scaled text would push the last word over.
    ASSERT_EQ(TTF_SizeUTF8(font.get(), line.c_str(), &width, nullptr), 0);
    load(Json::array({kCamera, {{"name", "Canvas"},
                                {"components", Json::array({{{"type", "Canvas"}},
                                                            {{"type", "CanvasScaler"}, {"referenceResolution", {1080, 1920}}},
                                                            {{"type", "RectTransform"}}})},
                                {"children", Json::array({uiNode("Line", {0, 0}, {static_cast<float>(width), 80},
                                                                 {{"type", "Text"},
                                                                  {"text", line},
                                                                  {"fontSize", 40},
                                                                  {"alignment", "upper-left"},
                                                                  {"color", {1, 1, 1, 1}}})})}}}));
    for (float scale : {0.37f, 0.45f, 0.5f, 0.61f, 0.66f, 0.73f, 0.85f}) {
        SCOPED_TRACE(scale);
        // Rounded as a window's size would be: at 0.37 the output is 400 x 710, from 399.6 x
        // 710.4.
        const int w = static_cast<int>(std::lround(1080 * scale)), h = static_cast<int>(std::lround(1920 * scale));
        sdl::SurfacePtr surf(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::RendererPtr soft(SDL_CreateSoftwareRenderer(surf.get()));
        FramePixels px;
        {
            WorldRenderer r(soft.get());
            // The world keeps its 1080 x 1920 screen. Only the output is smaller, and the scale
            // tells the renderer how the two relate.
            r.setOutput(w, h, scale);
            r.draw(world);
            ASSERT_TRUE(readFrame(soft.get(), w, h, px));
        }
        // First and last row with a bright pixel. The text is white on black, so the red channel,
        // bits 16 to 23 of ARGB, is enough to tell.
        int top = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (((px.argb[static_cast<size_t>(y) * w + x] >> 16) & 255) > 128) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        // The font at the size the text should come out at, for example 40 * 0.37 = 14.8, so 15.
        // Its height is the most one line can take up.
        sdl::FontPtr scaled(TTF_OpenFont(fontFile.c_str(), static_cast<int>(std::lround(40 * scale))));
        ASSERT_TRUE(scaled);
        // Must come before the height check: with nothing drawn both rows are -1, and the height
        // of 1 would pass.
        ASSERT_GE(top, 0) << "the line is drawn";
        EXPECT_LE(bottom - top + 1, TTF_FontHeight(scaled.get())) << "one line";
    }
}

TEST_F(Drawing, NeedsDrawOnlyWhenSomethingVisibleChanged) {
    load(Json::array({kCamera, sprite("S", {0, 0, 0}, {1, 1, 1, 1}),
                      canvas("Canvas", 0,
                             Json::array({uiNode("T", {0, 0}, {300, 100}, {{"type", "Text"}, {"text", "1"}})}))}));
    sdl::SurfacePtr surf(SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr soft(SDL_CreateSoftwareRenderer(surf.get()));
    {
        WorldRenderer r(soft.get());
        EXPECT_TRUE(r.needsDraw(world)) << "nothing drawn yet";
        r.draw(world);
        EXPECT_FALSE(r.needsDraw(world));
        // Frames go by without a change, so the passing of time alone must not ask for a redraw.
        world.frame();
        world.frame();
        EXPECT_FALSE(r.needsDraw(world)) << "an idle screen costs nothing";
        Object* s = world.find("S");
        Object* t = world.find("T");
        // The changes pile up on the same two objects, and a draw after each one makes the next
        // stand on its own. The text and its rect come before the deactivation, since a change to
        // an inactive object would not be visible.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"tint", [&] { s->getComponent<SpriteRenderer>()->color.a = 0.5f; }},
            {"move", [&] { s->transform.localPosition.x = 1; }},
            {"scale", [&] { s->transform.localScale.y = 2; }},
            {"renderer off", [&] { s->getComponent<SpriteRenderer>()->enabled = false; }},
            {"text", [&] { t->getComponent<Text>()->text = "2"; }},
            {"rect", [&] { t->getComponent<RectTransform>()->sizeDelta.x = 200; }},
            {"deactivate", [&] { t->setActive(false); }},
            {"camera", [&] { Camera::main()->orthographicSize = 6; }},
        };
        for (auto& [what, change] : changes) {
            change();
            // No world.frame() runs between the change and the question, so the renderer has to
            // notice a bare write to a field by itself.
            EXPECT_TRUE(r.needsDraw(world)) << what;
            r.draw(world);
            EXPECT_FALSE(r.needsDraw(world)) << what;
        }
        // Nothing in the world differs here. The call stands for the output having been lost,
        // which comparing the world cannot reveal.
        r.invalidate();
        EXPECT_TRUE(r.needsDraw(world));
        // The same text drawn again reuses its texture.
        t->setActive(true);
        r.draw(world);
        // Taken after a draw with T active again, so its text already has a texture and the next
        // draw has no reason to add one.
        size_t cached = r.cachedTexts();
        r.draw(world);
        EXPECT_EQ(r.cachedTexts(), cached);
    }
}

// A picture is made once at each size it rests at (a size met in passing, as in a scale
// animation, is drawn from one already made); the pictures of a screen that is gone are
// released; nothing under an opaque full-screen picture is drawn.
TEST_F(Drawing, PicturesAtScreenSizeReleasedWithTheirScreenAndHiddenOnesSkipped) {
    load(Json::array({kCamera, sprite("S", {0, 0, 0}, {1, 1, 1, 1}),
                      sprite("Gone", {1, 1, 0}, {1, 1, 1, 1}, 0, {1, 1, 1}, "art/split")}));
    sdl::SurfacePtr surf(SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr soft(SDL_CreateSoftwareRenderer(surf.get()));
    {
        WorldRenderer r(soft.get());
        r.draw(world);
        // One for the white picture and one for the split one.
        EXPECT_EQ(r.cachedSpriteTextures(), 2u);
        Object* s = world.find("S");
        // Five frames with five widths, 0.9 down to 0.5. No size is met twice, so none counts as a
        // resting size yet.
        for (int i = 1; i <= 5; ++i) {
            s->transform.localScale.x = 1 - i * 0.1f;
            world.frame();
            r.draw(world);
        }
        EXPECT_EQ(r.cachedSpriteTextures(), 2u) << "sizes in passing make no pictures";
        // The first frame in which the width stays at 0.5. That makes three textures: white at its
        // old size, white at the new one, and the split picture.
        world.frame();
        r.draw(world);
        EXPECT_EQ(r.cachedSpriteTextures(), 3u) << "the size it rests at gets its own";

        world.destroy(world.find("Gone"));
        // Unused pictures are not dropped in the very next frame, so enough frames are run for the
        // release to happen. What is left is S's picture at its two sizes.
        for (int i = 0; i < 40; ++i) {
            world.frame();
            r.draw(world);
        }
        EXPECT_EQ(r.cachedSpriteTextures(), 2u) << "only S's pictures are left";

        // An opaque cover over the whole screen: only it and what lies above it are drawn.
        assets.writeSprite("art/cover", 2000, 4000, {10, 20, 30, 255});
        assets.writeJson("scenes/Cover", {{"name", "Cover"}, {"children", Json::array({sprite("C", {0, 0, -1}, {1, 1, 1, 1}, 5, {1, 1, 1}, "art/cover"),
                                                                                          sprite("Top", {0, 0, -2}, {1, 1, 1, 1}, 6)})}});
        world.instantiate("scenes/Cover");
        world.frame();
        r.draw(world);
        // C and Top. S is still active in the world but lies under the cover, so it is not
        // counted.
        EXPECT_EQ(r.lastStats().visible, 2);
    }
}

// Opaque pictures side by side hide what lies under them as one cover would: what they hide
// gets no picture made, and when the loop goes idle the large pictures the frame did not
// show are let go of (small ones stay: they would only be made again at the next turn).
TEST_F(Drawing, PicturesHiddenByOpaqueOnesAreNotMadeAndLargeHiddenOnesAreReleased) {
    assets.writeSprite("art/half", 1000, 4000, {10, 20, 30, 255});
    assets.writeSprite("art/under", 200, 200, {1, 2, 3, 255});
    // The same art at two sizes, about 338 and 169 pixels square, takes two textures. The sizes
    // matter later, when the larger one is let go of and the smaller one kept.
    load(Json::array({kCamera, sprite("Big", {0, 0, 0}, {1, 1, 1, 1}, 0, {2, 2, 1}),
                      sprite("Small", {0, 0, 0}, {1, 1, 1, 1}, 1)}));
    sdl::SurfacePtr surf(SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr soft(SDL_CreateSoftwareRenderer(surf.get()));
    {
        WorldRenderer r(soft.get());
        r.draw(world);
        EXPECT_EQ(r.cachedSpriteTextures(), 2u);
        assets.writeJson("scenes/Halves",
                         {{"name", "Halves"},
                          {"children", Json::array({sprite("L", {-2.5f, 0, -1}, {1, 1, 1, 1}, 5, {1, 1, 1}, "art/half"),
                                                    sprite("R", {2.5f, 0, -1}, {1, 1, 1, 1}, 5, {1, 1, 1}, "art/half"),
                                                    sprite("Top", {0, 0, -2}, {1, 1, 1, 1}, 6, {1, 1, 1}, "art/split"),
                                                    sprite("Under", {0, 3, -1}, {1, 1, 1, 1}, 4, {1, 1, 1}, "art/under")})}});
        world.instantiate("scenes/Halves");
        world.frame();
        r.draw(world);
        EXPECT_EQ(r.lastStats().visible, 3) << "the two halves and what lies above them";
        // The two from before, one that L and R share, and one for Top. Under lies wholly behind L
        // and R and gets none.
        EXPECT_EQ(r.cachedSpriteTextures(), 4u) << "nothing made for what the halves hide";
        // Only Big's picture goes. Small's is just as hidden but small, and those of the halves
        // and Top are on screen.
        r.releaseHidden();
        EXPECT_EQ(r.cachedSpriteTextures(), 3u) << "the large hidden picture goes, the small one stays";
        EXPECT_FALSE(r.needsDraw(world)) << "letting go changes nothing on screen";

        // Uncovered again: drawn from a picture made again, the same as a whole redraw.
        world.find("R")->setActive(false);
        // Reads the surface the software renderer draws on. pitch is in bytes, so it is divided by
        // 4 to step through 32-bit pixels.
        auto pixel = [&](int x, int y) { return static_cast<const Uint32*>(surf->pixels)[y * surf->pitch / 4 + x]; };
        world.frame();
        r.draw(world);
        // x = 700 is 160 pixels right of the centre: inside Big, which ends at about 709, and past
        // Small and Top, which end at about 624. So this pixel depends on Big's picture being made
        // again.
        const Uint32 part = pixel(700, 960);
        // Repaints everything, so a partial redraw that left something stale in this pixel would
        // show as a difference.
        r.drawFull(world);
        EXPECT_EQ(part, pixel(700, 960));
        EXPECT_EQ(part, 0xFFFFFFFFu) << "Big shows where R was";
    }
}

TEST_F(Drawing, ABrokenPictureIsLoggedOnceAndSkipped) {
    // A PNG header that names a size, then nothing a decoder can use.
    const unsigned char head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0,    0,   0,   16,  0,    0,    0,    16,   'x', 'x', 'x'};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the scene that names it is loaded.
    std::ofstream(assets.dir() + "/art/broken.png", std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
    load(Json::array({kCamera, sprite("B", {0, 0, 0}, {1, 1, 1, 1}, 0, {1, 1, 1}, "art/broken")}));
    LogCapture log;
    // One screenshooter takes both shots, since the second has to find out that the picture has
    // failed before.
    SdlScreenshooter shots(world);
    // A picture that cannot be loaded does not make the shot fail: the rest of the frame is still
    // saved.
    EXPECT_TRUE(shots.saveFrame(assets.dir() + "/a.png"));
    EXPECT_TRUE(shots.saveFrame(assets.dir() + "/b.png"));
    int lines = 0;
    // rfind from position 0 matches only at the start, so this counts the lines that begin with
    // the text.
    for (auto& l : log.lines) lines += l.rfind("render: cannot load", 0) == 0;
    EXPECT_EQ(lines, 1);
}

TEST(AppDrawing, HeadlessShotShowsTheSceneAtTheDeviceSize) {
    TempAssets assets;
    assets.writeSprite("art/white", 200, 200, {255, 255, 255, 255});
    assets.writeJson("scenes/Boot", {{"name", "Boot"},
                                     {"children", Json::array({kCamera, sprite("Red", {1, 2, 0}, {1, 0, 0, 1})})}});
    test::AppHarness h({"--assets", assets.dir(), "--screen", "720x1280"});
    // Gives the app a little time to bring up its first scene before the shot is taken.
    h.run(0.1);
    std::string file = h.dataDir() + "/frame.png";
    ASSERT_TRUE(h.shot(file));
    Picture pic(file);
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.w(), 720);
    EXPECT_EQ(pic.h(), 1280);
    // At 1280 pixels high a world unit is about 113 pixels, so the sprite at (1, 2) is centred
    // near (472, 414). Its place is worked out for 720 x 1280, so a shot at another scale would
    // miss it.
    Vec2 p = Camera::main()->worldToScreen(1, 2, 720, 1280);
    EXPECT_TRUE(near(pic.at(static_cast<int>(p.x), static_cast<int>(p.y)), {255, 0, 0}));
    EXPECT_TRUE(near(pic.at(10, 10), {0, 0, 0}));
}

// What a frame draws again when something changes under a large picture: the change's own
// place (the picture over it is drawn again only there); when two swap places in the order,
// both of theirs.
TEST_F(Drawing, AChangeUnderALargePictureRedrawsOnlyItsOwnPlace) {
    load({kCamera, sprite("Digit", {-2, 4, 0}, {1, 0, 0, 1}, 0),
          sprite("Board", {0, -1, 0}, {0, 0, 1, 1}, 1, {5, 5, 1})});
    constexpr int W = 1080, H = 1920;
    sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr sdl(SDL_CreateSoftwareRenderer(surface.get()));
    // A target texture keeps its contents from draw to draw. A redraw of only the changed places
    // relies on that, as the rest of the frame must still be there.
    sdl::TexturePtr target(SDL_CreateTexture(sdl.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, W, H));
    ASSERT_TRUE(target);
    SDL_SetRenderTarget(sdl.get(), target.get());
    auto r = std::make_unique<WorldRenderer>(sdl.get());
    auto* digit = world.find("Digit")->getComponent<SpriteRenderer>();
    auto* board = world.find("Board")->getComponent<SpriteRenderer>();
    // The first draw paints the whole frame. It is not measured and only sets the state that the
    // next draws are compared with.
    r->draw(world);
    const auto [dx, dy] = px(-2, 4);
    digit->color = {0, 1, 0, 1};
    r->draw(world);
    // An assertion that stops the test, because the next line indexes the first rectangle.
    ASSERT_EQ(r->lastRects().size(), 1u);
    const PixelRect only = r->lastRects()[0];
    // The digit is about 169 pixels square, some 28,600 in area, against a limit of 40,000. The
    // board at scale 5 is about 845 square, some 714,000, so redrawing it would be far over.
    EXPECT_LT(only.area(), 200LL * 200) << "the digit's place, not the board's";
    EXPECT_TRUE(only.contains({dx, dy, 1, 1}));
    digit->sortingOrder = 2;  // now over the board
    board->sortingOrder = 0;
    r->draw(world);
    long long area = 0;
    for (auto& rect : r->lastRects()) area += rect.area();
    // 360,000 is far more than the digit's own place could add up to, and about half of the
    // board's, so the sum passes only if the board's place is among the rectangles.
    EXPECT_GT(area, 600LL * 600) << "a change of order redraws the board's place too";
    // Let go while the SDL renderer still exists, as the textures made through it belong to it.
    r.reset();
}

// A fading picture over the whole screen is blended over what lies under it, kept from
// the frame before while that stays the same: frames where only the fade moves and frames
// where something under it moves too show what SDL's blend of the whole frame shows.
TEST_F(Drawing, AFadeOverTheWholeScreenShowsWhatLiesUnderItAsItIsNow) {
    // At scale 12 the cover is 12 x 12 units, just over the 11.36 the camera shows in height, so
    // no edge of it is on screen.
    load({kCamera, sprite("Mover", {0, 0, 0}, {1, 0, 0, 1}), sprite("Cover", {0, 0, -1}, {1, 1, 1, 0.5f}, 1, {12, 12, 1})});
    constexpr int W = 1080, H = 1920;
    sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr sdl(SDL_CreateSoftwareRenderer(surface.get()));
    // Both renderers share one SDL renderer but draw into targets of their own, so neither sees
    // the other's pixels.
    sdl::TexturePtr own(SDL_CreateTexture(sdl.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, W, H));
    sdl::TexturePtr theirs(SDL_CreateTexture(sdl.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, W, H));
    ASSERT_TRUE(own && theirs);
    auto byHand = std::make_unique<WorldRenderer>(sdl.get());
    auto bySdl = std::make_unique<WorldRenderer>(sdl.get());
    // Leaves the blending to SDL, which makes this one the reference.
    bySdl->setOwnBlend(false);
    Object* mover = world.find("Mover");
    auto* cover = world.find("Cover")->getComponent<SpriteRenderer>();
    ASSERT_TRUE(mover && cover);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // x goes to 0, 0.6 and 1.2 on frames 0, 2 and 4. On the odd frames only the alpha changes,
        // which lets the kept background be used again. A background kept too long would show on
        // the even ones.
        if (i % 2 == 0) mover->transform.localPosition.x = 0.3f * i;  // moves under the fade every other frame
        cover->color.a = 0.2f + 0.1f * i;
        FramePixels a, b;
        SDL_SetRenderTarget(sdl.get(), own.get());
        byHand->drawFull(world);
        // Without this the test could pass with both sides blended by SDL.
        EXPECT_GT(byHand->lastStats().ownBlends, 0);
        ASSERT_TRUE(readFrame(sdl.get(), W, H, a));
        SDL_SetRenderTarget(sdl.get(), theirs.get());
        bySdl->drawFull(world);
        ASSERT_TRUE(readFrame(sdl.get(), W, H, b));
        // Compared inside EXPECT_TRUE so that a failure does not print two vectors of about two
        // million pixels.
        EXPECT_TRUE(a.argb == b.argb);
    }
    byHand.reset();
    bySdl.reset();
}

// SDL's own blend of a picture with alpha or colour modulation against blendOver: every
// source colour and destination byte, source alphas from clear to opaque, alphas at both
// ends and in the middle, tints with and without a fade, and destinations whose alpha is
// below 255 (what blending leaves at edges). Rows of 263 pixels: after the wide paths the
// last seven take the four-pixel and the one-pixel paths.
TEST(BlendOver, GivesTheBytesSdlBlendsAModulatedPictureTo) {
    constexpr int W = 263, H = 256;
    struct Case {
        Uint8 a, r, g, b;
        bool opaque;
    };
    // With opaque set, the source alpha is 255 throughout and only c.a fades. Otherwise the alpha
    // differs from pixel to pixel and is combined with c.a.
    const Case cases[] = {{1, 255, 255, 255, true},    {2, 255, 255, 255, true},   {127, 255, 255, 255, true},
                          {128, 255, 255, 255, true},  {254, 255, 255, 255, true}, {200, 200, 100, 37, true},
                          {60, 0, 255, 128, false},    {128, 255, 255, 255, false}, {255, 41, 69, 26, false},
                          {254, 255, 255, 255, false}, {1, 255, 255, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("alpha " + std::to_string(c.a) + ", tint " + std::to_string(c.r) + "," + std::to_string(c.g) +
                     "," + std::to_string(c.b) + (c.opaque ? ", opaque" : ""));
        sdl::SurfacePtr src(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::SurfacePtr bySdl(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::SurfacePtr byHand(SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(src && bySdl && byHand);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // In the first 256 columns this is just x, so with y as green each pair of red and
                // green occurs. The last seven columns would repeat the first ones, so they are
                // shifted by 7 * y: column 256 gives 7 in row 1 and 14 in row 2.
                const Uint32 v = (x + 7 * y * (x / 256)) % 256;
                // For a fixed v, y runs through 256 values and so does the alpha, so each red
                // value meets each alpha.
                const Uint32 sa = c.opaque ? 255 : (v * 3 + y) & 255;
                const Uint32 s = sa << 24 | v << 16 | Uint32(y) << 8 | (v ^ y);
                // The destination alpha runs from 255 down to 252. Red and green are swapped
                // against the source, so the two sides mostly differ.
                const Uint32 d = Uint32(255 - (v + y) % 4) << 24 | Uint32(y) << 16 | v << 8 | ((v * 7 + y) & 255);
                // Indexing by y * W takes the rows as packed: 263 * 4 = 1052 bytes each, with no
                // padding.
                static_cast<Uint32*>(src->pixels)[y * W + x] = s;
                // Both destinations start with the same bytes, since each blend works in place on
                // its own copy.
                static_cast<Uint32*>(bySdl->pixels)[y * W + x] = d;
                static_cast<Uint32*>(byHand->pixels)[y * W + x] = d;
            }
        SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
        // SDL keeps these on the source surface and applies them in the blit, while blendOver
        // takes the same four numbers as arguments.
        SDL_SetSurfaceAlphaMod(src.get(), c.a);
        SDL_SetSurfaceColorMod(src.get(), c.r, c.g, c.b);
        ASSERT_EQ(SDL_BlitSurface(src.get(), nullptr, bySdl.get(), nullptr), 0);
        blendOver(static_cast<const std::uint32_t*>(src->pixels), src->pitch,
                  static_cast<std::uint32_t*>(byHand->pixels), byHand->pitch, W, H, c.a, c.r, c.g, c.b);
        int wrong = 0;
        // Counts the pixels that differ but reports only the first, as one wrong formula could
        // give tens of thousands of failures. i % W is the column and i / W the row, from which
        // the source and destination values above can be worked out.
        for (int i = 0; i < W * H; ++i)
            if (static_cast<Uint32*>(bySdl->pixels)[i] != static_cast<Uint32*>(byHand->pixels)[i] && wrong++ == 0)
                ADD_FAILURE() << "first at source " << i % W << "," << i / W;
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace tr
