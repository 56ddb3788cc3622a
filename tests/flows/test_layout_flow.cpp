// Every screen at every screen size we support, in the whole app: each tappable control
// lies wholly inside the camera's view, a tap at its centre reaches it, no two controls
// overlap, the pictures that tell the player where they are stay in view, and the
// background leaves no edge showing. The screens are reached the way a player does.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/GmMng.h"
#include "platform/Touch.h"
#include "service/Halvern.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/PlayGame.h"

namespace tr::test {
namespace {

// Width and height are in pixels. The model is part of the case because the same pixels appear
// under two names: 1536x2048 runs once as "iPad Pro" and once as "Tablet".
struct ScreenSize {
    int w, h;
    const char* model;
};
// The 2:3 frame, the classic phones, the 9:16 to 9:20 shapes of today's phones, two
// tablets whose model names say "iPad", and 3:4 tablets whose names do not (every
// Android tablet, a tablet's browser).
const ScreenSize kSizes[] = {
    {640, 960, "Pixel"},      {640, 1136, "Pixel"},       {750, 1334, "iPhone"},     {1080, 1920, "Pixel"},
    {1080, 2160, "Pixel"},    {1080, 2340, "Pixel"},      {1170, 2532, "iPhone"},    {1440, 3200, "Pixel"},
    {1536, 2048, "iPad Pro"}, {2048, 2732, "iPad Pro"},   {1536, 2048, "Tablet"},    {768, 1024, "Browser"},
    {1600, 2560, "Tablet"},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as, say, "640x960
// Pixel" instead of the struct's raw bytes.
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.w << "x" << s.h << " " << s.model; }

// One service serves every size: it starts at the first call and lives until the process exits, so
// its address outlasts each fixture that was given it.
HealthyService& service() {
    static HealthyService svc;
    return svc;
}

// The end is exclusive: range("Stage", 8, 16) gives Stage8 to Stage15.
std::vector<std::string> range(const std::string& base, int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i < to; ++i) v.push_back(base + std::to_string(i));
    return v;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Strict: the walk starts at b's parent, so an object is not its own ancestor, and a null b gives
// false.
bool isAncestor(const Object* a, const Object* b) {
    for (const Object* o = b ? b->parent() : nullptr; o; o = o->parent())
        if (o == a) return true;
    return false;
}

// Each size gets a fresh app. Every box is brought to screen pixels first, so that colliders and
// sprites in the world can be compared with UI rectangles and with the screen's edges.
class LayoutFlow : public ::testing::TestWithParam<ScreenSize> {
protected:
    LayoutFlow()
        : h({"--service-url", service().url(), "--site-url", service().url(), "--screen",
             std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h), "--model", GetParam().model}) {}

    float W() const { return static_cast<float>(GetParam().w); }
    float H() const { return static_cast<float>(GetParam().h); }

    // Projects two opposite corners and sorts them, so width and height stay positive even where
    // an axis runs the other way on the screen than in the world. Needs a main camera.
    Rect fromWorld(const Rect& b) const {
        Camera* cam = Camera::main();
        Vec2 a = cam->worldToScreen(b.x, b.y, GetParam().w, GetParam().h);
        Vec2 c = cam->worldToScreen(b.x + b.w, b.y + b.h, GetParam().w, GetParam().h);
        return Rect{std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y)};
    }
    // Where a control takes taps, in screen pixels: its collider, else its UI rectangle.
    Rect tapBox(Object* o) {
        if (auto* col = o->getComponent<BoxCollider2D>()) return fromWorld(col->worldBox());
        if (auto* rt = o->getComponent<RectTransform>()) return rt->screenRect();
        // Not fatal: the failure is recorded and an empty box goes back, so the rest of the screen
        // is still checked.
        ADD_FAILURE() << o->path() << " takes no taps";
        return {};
    }
    // What the player sees of an object: its sprite, else its UI rectangle.
    Rect pictureBox(Object* o) {
        if (auto* r = o->getComponent<SpriteRenderer>(); r && r->sprite) {
            // The scale is taken without its sign, since a mirrored sprite has a negative one: a
            // sprite 2 wide at scale -1.5 is 3 wide, from 1.5 left of its position to 1.5 right of
            // it.
            Vec3 p = o->worldPosition(), s = o->worldScale();
            float w = r->sprite->width() * std::abs(s.x), hh = r->sprite->height() * std::abs(s.y);
            return fromWorld({p.x - w / 2, p.y - hh / 2, w, hh});
        }
        if (auto* rt = o->getComponent<RectTransform>()) return rt->screenRect();
        ADD_FAILURE() << o->path() << " shows nothing";
        return {};
    }
    void expectInside(const Rect& r, const std::string& what) {
        // Half a pixel of slack absorbs rounding in the projection: on a 640 wide screen a right
        // edge at 640.5 passes and one at 641 fails.
        constexpr float eps = 0.5f;
        EXPECT_TRUE(r.x >= -eps && r.y >= -eps && r.x + r.w <= W() + eps && r.y + r.h <= H() + eps)
            << what << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h << " leaves the view";
    }
    // May return null after recording the failure, because GoogleTest's fatal assertions cannot be
    // used in a function that returns a value. Callers have to test the result.
    Object* need(const std::string& name) {
        Object* o = h.find(name);
        EXPECT_NE(o, nullptr) << "no active " << name;
        return o;
    }

    // One screen as the player sees it now.
    void check(const std::string& screen, const std::vector<std::string>& controls,
               const std::vector<std::string>& shown = {}, const std::string& background = "",
               const std::vector<std::string>& backdrops = {}) {
        // The same checks run for many screens, so each failure below carries the screen's name.
        SCOPED_TRACE(screen);
        struct Control {
            std::string name;
            Object* obj;
            Rect box;
        };
        std::vector<Control> found;
        for (const std::string& name : controls) {
            Object* o = need(name);
            if (!o) continue;
            Rect box = tapBox(o);
            const bool backdrop = std::find(backdrops.begin(), backdrops.end(), name) != backdrops.end();
            // A backdrop that takes taps (the viewer's closing tap) is bigger than any view.
            if (!backdrop) expectInside(box, name);
            // A cell that takes no tap now still has to fit; only live controls answer.
            auto* col = o->getComponent<BoxCollider2D>();
            // A control without a collider is a UI one and is always tried; one with a collider is
            // tried only while that is enabled.
            if (!col || col->enabled) {
                HitResult hit = hitTest(h.world(), box.x + box.w / 2, box.y + box.h / 2);
                Object* t = hit.target.get();
                // The hit may be the control itself or something inside it, such as a label on a
                // button. Anything else lies on top and would take the player's tap.
                EXPECT_TRUE(t && (t == o || isAncestor(o, t))) << name << " is not what a tap at its centre reaches ("
                                                                << (t ? t->path() : std::string("nothing")) << ")";
            }
            // Backdrops stay out of the pair test, where they would overlap every control on the
            // screen.
            if (!backdrop) found.push_back({name, o, box});
        }
        // A control drawn on the one it belongs to (a tile's completion button) may lie on it.
        for (size_t i = 0; i < found.size(); ++i)
            for (size_t j = i + 1; j < found.size(); ++j) {
                const Rect &a = found[i].box, &b = found[j].box;
                // The shared span is the nearer right edge minus the farther left edge, negative
                // when the boxes are apart. Spans 100 to 200 and 190 to 290 share 10 px, but the
                // pair counts as overlapping only if the heights share more than half a pixel too,
                // so neighbours may touch.
                const float ow = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
                const float oh = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
                if (isAncestor(found[i].obj, found[j].obj) || isAncestor(found[j].obj, found[i].obj)) continue;
                EXPECT_FALSE(ow > 0.5f && oh > 0.5f) << found[i].name << " overlaps " << found[j].name << " by " << ow
                                                     << "x" << oh << " px";
            }
        for (const std::string& name : shown)
            if (Object* o = need(name)) expectInside(pictureBox(o), name);
        if (!background.empty())
            if (Object* bg = need(background)) {
                const Rect b = pictureBox(bg);
                // The reverse of expectInside: the picture has to reach or pass all four edges. At
                // 1080 wide it must start at 0.5 or less and end at 1079.5 or more.
                EXPECT_TRUE(b.x <= 0.5f && b.y <= 0.5f && b.x + b.w >= W() - 0.5f && b.y + b.h >= H() - 0.5f)
                    << background << " leaves an edge showing: " << b.x << "," << b.y << " " << b.w << "x" << b.h;
            }
    }

    bool active(const std::string& name) { return h.find(name) != nullptr; }
    // The member hides the free function of the same name, so the call needs its namespace.
    void playToResult() { ASSERT_TRUE(test::playToResult(h)) << "the game stalled"; }

    AppHarness h;
};

TEST_P(LayoutFlow, EveryScreenFitsAndEveryControlAnswers) {
    // Stage 8 is complete, so its tile offers the completed picture.
    std::string all;
    // Builds "1,1,...,1", 64 flags with a comma between them and none at the ends, the form in
    // which a stage's opened squares are stored.
    for (int i = 0; i < 64; ++i) all += i ? ",1" : "1";
    h.prefs().setString("recOpenPoint8", all);
    // The count is stored apart from the flags, so both are set to agree.
    h.prefs().setInt("recOpenCnt8", 64);
    h.prefs().setInt("setStageLv", 0);
    // The preferences were written after the harness was built; the restart lets the app come up
    // with them.
    h.restart();

    ASSERT_TRUE(h.runUntil([&] { return active("StartButton"); }, 10));
    check("title", {"StartButton", "PrivacyButton", "ContactButton"}, {"TitleLogo"}, "Title");

    ASSERT_TRUE(h.tap("PrivacyButton"));
    h.run(0.5);
    check("web page panel", {"CloseBtn"}, {"TopObj"});
    ASSERT_TRUE(h.tap("CloseBtn"));
    h.run(0.5);

    // The alerts, each over the title as the service module shows them.
    Object* alerts = Halvern::mng ? Halvern::mng->object().findChild("canvas/AlertObj") : nullptr;
    ASSERT_NE(alerts, nullptr);
    struct Alert {
        const char* name;
        std::vector<std::string> buttons;
    } kinds[] = {
        {"AlertNetwork", {"RetryBtn"}},
        {"AlertMaintenance", {"TwitterBtn"}},
        {"AlertUpdate", {"StoreBtn"}},
        {"AlertNews", {"NewsCheckObj", "NewsCloseObj"}},
        {"AlertAtt", {"AllowBtn", "WhileBtn", "NotAllowBtn"}},
    };
    // The module's canvas shows only while an alert or a page does.
    Canvas* canvas = alerts->parent()->getComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    // The alerts are switched on by hand here, so the canvas's own state is kept and put back
    // afterwards; the walk through the screens then goes on as if no alert had been shown.
    const bool wasEnabled = canvas->enabled;
    canvas->enabled = true;
    alerts->setActive(true);
    for (const Alert& a : kinds) {
        Object* panel = alerts->findChild(a.name);
        ASSERT_NE(panel, nullptr) << a.name;
        panel->setActive(true);
        // Every button is switched on, whatever state it was in, so the panel is measured with all
        // the listed buttons at once.
        for (const std::string& b : a.buttons) panel->findChild(b)->setActive(true);
        h.frame();
        check(a.name, a.buttons, {a.name});
        // Closed before the next one opens, or its buttons could lie over those of the next panel
        // and catch their taps.
        panel->setActive(false);
    }
    alerts->setActive(false);
    canvas->enabled = wasEnabled;
    h.frame();

    ASSERT_TRUE(h.tap("StartButton"));
    h.run(2.6);
    // A name that occurs on more than one screen is given with its parent: HalvernBtn is also on
    // the result screen, and BackBtn on several.
    const std::vector<std::string> menu = {"StartBtn", "HowtoBtn", "SettingBtn", "SoundBtn", "MenuBottom/HalvernBtn",
                                           "TambleBtn"};
    check("start menu", menu, {"Logo"}, "StartScene");

    ASSERT_TRUE(h.tap("HowtoBtn"));
    check("how-to, first page", {"HowtoCorner/BackBtn", "NextBtn"}, {"TopTitle", "HowtoScene"}, "HowtoScene/Background");
    ASSERT_TRUE(h.tap("NextBtn"));
    check("how-to, second page", {"HowtoCorner/BackBtn", "PrevBtn", "NextBtn"}, {"TopTitle", "HowtoScene"},
          "HowtoScene/Background");
    ASSERT_TRUE(h.tap("HowtoCorner/BackBtn"));
    h.frame();

    ASSERT_TRUE(h.tap("SettingBtn"));
    check("settings",
          range("LvBtn", 0, 3) + std::vector<std::string>{"SetBtn0_0", "SetBtn0_1", "SetBtn1_0", "SetBtn1_1", "SetBtn2_0",
                                                           "SetBtn2_1", "SettingScene/BackBtn"},
          {"SettingScene/Header"}, "SettingScene");
    ASSERT_TRUE(h.tap("SettingScene/BackBtn"));
    h.frame();

    ASSERT_TRUE(h.tap("StartBtn"));
    check("stage select, first page", range("Stage", 0, 8) + std::vector<std::string>{"SelectScene/BackBtn", "NextBtn"},
          {"SelectScene/Header"}, "SelectScene");
    ASSERT_TRUE(h.tap("NextBtn"));
    // CompBtn8 lies on Stage8's tile, which the overlap test allows only because one is an
    // ancestor of the other.
    check("stage select, second page",
          range("Stage", 8, 16) + std::vector<std::string>{"CompBtn8", "SelectScene/BackBtn", "PrevBtn"},
          {"SelectScene/Header"}, "SelectScene");

    ASSERT_TRUE(h.tap("CompBtn8"));
    h.run(1.2);
    // CompScene is listed three times on purpose: as a control, since a tap on it closes the
    // viewer; as the background, which must cover the view; and as a backdrop, which excuses it
    // from fitting inside.
    check("completed picture", {"CompScene", "CompScene/ShareBtn"}, {"CompScene/Caption", "CompScene/Frame"},
          "CompScene", {"CompScene"});
    ASSERT_TRUE(h.tap("CompScene"));
    h.frame();

    ASSERT_TRUE(h.tap("Stage8"));
    h.run(0.1);
    const std::vector<std::string> pieces = {"ScorePlayer", "ScoreCpu", "TurnObj", "Board/Frame", "TambleObj"};
    // All 64 cells and the menu button are compared pair by pair, 2080 pairs, so cells that crowd
    // each other on a narrow screen are caught here.
    check("game", range("Box", 0, 64) + std::vector<std::string>{"GameScene/MenuBtn"}, pieces, "GameScene/Background");
    ASSERT_TRUE(h.tap("GameScene/MenuBtn"));
    check("give-up panel", {"InstGmObj/Yes", "InstGmObj/No"}, {"MenuPanel"}, "GameScene/Background");
    // Answering No keeps the game going, which the play to the result below depends on.
    ASSERT_TRUE(h.tap("InstGmObj/No"));

    playToResult();
    check("result", {"ShareBtn", "ResultScene/HalvernBtn", "ResultScene/MenuBtn", "TopBtn"},
          {"ResultScene/Index", "ResultScene/Panel"}, "ResultScene");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutFlow, ::testing::ValuesIn(kSizes), [](const auto& info) {
    std::string model = info.param.model;
    // GoogleTest allows only letters, digits and underscores in these names, so the space goes:
    // "iPad Pro" at 1536x2048 becomes 1536x2048_iPadPro. The model also keeps that name distinct
    // from 1536x2048_Tablet, as names must be unique.
    model.erase(std::remove(model.begin(), model.end(), ' '), model.end());
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_" + model;
});

}  // namespace
}  // namespace tr::test
