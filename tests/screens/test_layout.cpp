// Every control of the title, how-to and settings screens lies inside the view, from the
// 2:3 design frame to tall phones, and none covers another.
#include "ScreenFixture.h"
#include "screens/UiMng.h"

namespace tr::test {
namespace {

// One device to lay out for: its size in pixels and the model name, which boot() passes to the
// device service.
struct Screen {
    int w, h;
    const char* model;
};
// 2:3 (the design frame, at two densities), the common 9:16, a tall phone with margins,
// and a tablet.
const Screen screens[] = {
    {1080, 1620, "Pixel"}, {640, 960, "Pixel"}, {1080, 1920, "Pixel"}, {1080, 2340, "Pixel"}, {1536, 2048, "iPad Pro"},
};

std::string describe(const Screen& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

class LayoutTest : public ScreenFixture {
protected:
    // Starts over for one screen size, as a test walks through several sizes within a single
    // fixture. The device values and world size are set before BootScreen is created, and top and
    // bottom are read last, once UIControl has run.
    void boot(const Screen& s) {
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world->useVirtualClock(1.0 / 60);
        svc.device.screenWidth = s.w;
        svc.device.screenHeight = s.h;
        svc.device.model = s.model;
        world->setScreenSize(s.w, s.h);
        // These are statics, so without the reset the margins of the size tried before would carry
        // over into this one.
        UiMng::addTop = UiMng::addBot = 0;
        UiMng::safeArea = false;
        camera();
        world->instantiate("scenes/BootScreen");
        UiMng::mng->UIControl();
        // The height is measured from the centre, so the view runs from -scrnHeight to
        // +scrnHeight. Margins count in hundredths of a unit: with a height of 8 and an addTop of
        // 50, top is 7.5.
        top = UiMng::scrnHeight - UiMng::addTop / 100.0f;
        bottom = -UiMng::scrnHeight + UiMng::addBot / 100.0f;
    }
    // A sprite's box in world units (centred on its object).
    static Rect spriteBox(Object* o) {
        auto* r = o->getComponent<SpriteRenderer>();
        EXPECT_TRUE(r && r->sprite) << o->path();
        // EXPECT_TRUE does not end the function, and ASSERT cannot be used in one that returns a
        // value, so this return keeps the null from being dereferenced.
        if (!r || !r->sprite) return {};
        Vec3 p = o->worldPosition(), s = o->worldScale();
        float w = r->sprite->width() * s.x, h = r->sprite->height() * s.y;
        // The corner is the lower left, since y grows upwards: a sprite 2 wide at x = 1 runs from
        // 0 to 2.
        return {p.x - w / 2, p.y - h / 2, w, h};
    }
    void expectInView(const Rect& b, const std::string& what) {
        // Absorbs float rounding for boxes that end exactly on the edge of the view.
        constexpr float eps = 1e-3f;
        EXPECT_GE(b.x, -UiMng::scrnWidth - eps) << what;
        EXPECT_LE(b.x + b.w, UiMng::scrnWidth + eps) << what;
        EXPECT_GE(b.y, bottom - eps) << what;
        EXPECT_LE(b.y + b.h, top + eps) << what;
    }
    static bool overlap(const Rect& a, const Rect& b) {
        // Strict comparisons let boxes share an edge: spans 0 to 2 and 2 to 4 do not overlap,
        // because 2 < 2 is false.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
    float top = 0, bottom = 0;
};

TEST_F(LayoutTest, TitleControlsStayOnScreen) {
    for (const Screen& s : screens) {
        SCOPED_TRACE(describe(s));
        boot(s);
        Object* boot = world->instantiate("scenes/BootTitle");
        // The title's controls are measured with screenRect() against the size in pixels, so top,
        // bottom and expectInView, which use world units, do not apply here.
        const Rect view{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
        auto rect = [&](const char* name) {
            Object* o = boot->findChild(std::string("TitleControls/") + name);
            EXPECT_NE(o, nullptr) << name;
            // The failed check above does not stop the lambda; an empty box stands in for a
            // missing control so the loop can go on to the others.
            return o ? o->getComponent<RectTransform>()->screenRect() : Rect{};
        };
        const char* loading[] = {"LoadingTextObj/LoadingIcon", "LoadingTextObj/LoadingCaption"};
        for (const char* name : {loading[0], loading[1], "StartButton", "PrivacyButton", "ContactButton", "VersionText"}) {
            const Rect r = rect(name);
            EXPECT_GE(r.x, view.x) << name;
            EXPECT_GE(r.y, view.y) << name;
            // Half a pixel of slack for rounding at the far edges; the near edges must not go
            // below zero at all.
            EXPECT_LE(r.x + r.w, view.w + 0.5f) << name;
            EXPECT_LE(r.y + r.h, view.h + 0.5f) << name;
        }
        for (const char* name : {"PrivacyButton", "ContactButton", "VersionText"}) {
            // The start button and both loading parts are each held against the three small
            // controls, but not against each other.
            EXPECT_FALSE(overlap(rect("StartButton"), rect(name))) << name;
            for (const char* part : loading) EXPECT_FALSE(overlap(rect(part), rect(name))) << part << " " << name;
        }
        EXPECT_FALSE(overlap(rect("PrivacyButton"), rect("ContactButton")));
        EXPECT_FALSE(overlap(rect("PrivacyButton"), rect("VersionText")));
    }
}

TEST_F(LayoutTest, HowtoPagesFitTheView) {
    for (const Screen& s : screens) {
        SCOPED_TRACE(describe(s));
        boot(s);
        Object* root = world->instantiate("scenes/HowtoScene");
        world->frame();
        Object* prev = root->findChild("PrevBtn");
        prev->setActive(true);  // shown from the second page on
        const Rect heading = spriteBox(root->findChild("TopTitle"));
        const Rect page = spriteBox(root);
        const Rect back = spriteBox(root->findChild("HowtoCorner/BackBtn"));
        const Rect next = spriteBox(root->findChild("NextBtn"));
        const Rect before = spriteBox(prev);
        // The first entry spells out std::pair, which fixes the element type that the bare braces
        // after it are converted to.
        for (auto [box, what] : {std::pair{heading, "heading"}, {page, "page"}, {back, "back"}, {next, "next"},
                                 {before, "prev"}})
            expectInView(box, what);
        EXPECT_FALSE(overlap(back, heading));
        EXPECT_FALSE(overlap(heading, page));
        EXPECT_FALSE(overlap(page, next));
        EXPECT_FALSE(overlap(page, before));
        // Still the whole screen behind: the backdrop and the collider that keeps taps off the menu.
        const Rect backdrop = spriteBox(root->findChild("Background"));
        const Rect blocker = root->getComponent<BoxCollider2D>()->worldBox();
        constexpr float eps = 1e-3f;
        for (const Rect& r : {backdrop, blocker}) {
            // The comparisons run the other way from expectInView: these boxes must reach every
            // edge or pass it. They use the full scrnHeight rather than top and bottom, so the
            // strips taken by the margins are covered too.
            EXPECT_LE(r.x, -UiMng::scrnWidth + eps);
            EXPECT_GE(r.x + r.w, UiMng::scrnWidth - eps);
            EXPECT_LE(r.y, -UiMng::scrnHeight + eps);
            EXPECT_GE(r.y + r.h, UiMng::scrnHeight - eps);
        }
    }
}

TEST_F(LayoutTest, HowtoKeepsItsFullSizeWhereItFits) {
    // Only the two phone shapes from 9:16 upwards are held to scale 1 and the -0.15 position; the
    // 2:3 and tablet sizes are left out.
    for (const Screen& s : {Screen{1080, 1920, "Pixel"}, Screen{1080, 2340, "Pixel"}}) {
        SCOPED_TRACE(describe(s));
        boot(s);
        Object* root = world->instantiate("scenes/HowtoScene");
        EXPECT_FLOAT_EQ(root->worldScale().y, 1);
        EXPECT_FLOAT_EQ(root->worldPosition().y, -0.15f);
    }
}

TEST_F(LayoutTest, SettingsFitTheDesignFrame) {
    // The settings screen is laid out for the design frame; taller screens only add space.
    for (const Screen& s : {Screen{1080, 1620, "Pixel"}, Screen{1080, 1920, "Pixel"}, Screen{1080, 2340, "Pixel"}}) {
        SCOPED_TRACE(describe(s));
        boot(s);
        Object* root = world->instantiate("scenes/SettingScene");
        for (auto& child : root->children())
            if (child->getComponent<SpriteRenderer>()) expectInView(spriteBox(child.get()), child->name());
    }
}

}  // namespace
}  // namespace tr::test
