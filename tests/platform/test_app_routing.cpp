// Taps through real screen coordinates: the app's tap lookup, the input queue and the
// hit test together, on a small scene of our own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "support/AppHarness.h"

namespace tr {

// Records every tap and button call it gets, with the frame it came in.
class TapProbe : public Component {
public:
    static std::vector<std::pair<std::string, long long>>& hits() {
        static std::vector<std::pair<std::string, long long>> h;
        return h;
    }
    void OnTap() override { hits().emplace_back(object().name(), world().frameCount()); }
    void Clicked(const std::string& who) { hits().emplace_back(who, world().frameCount()); }
};

TR_COMPONENT(TapProbe) { c.method("Clicked", &TapProbe::Clicked); }

namespace {

using test::AppHarness;
using test::TempAssets;

Json box(const std::string& name, float x, float y, float z, float w = 1, float h = 1, bool active = true) {
    return {{"name", name},
            {"active", active},
            {"position", {x, y, z}},
            {"components", Json::array({{{"type", "BoxCollider2D"}, {"size", {w, h}}}, {{"type", "TapProbe"}}})}};
}

// Camera at the origin, 1080 x 1920 screen: 169 px to a unit.
Json routingScene() {
    Json canvas = {
        {"name", "Canvas"},
        {"components",
         Json::array({{{"type", "Canvas"}, {"sortOrder", 0}},
                      {{"type", "CanvasScaler"}, {"referenceResolution", {640, 1136}}},
                      {{"type", "RectTransform"}}})},
        {"children",
         Json::array({{{"name", "UiBtn"},
                       {"components",
                        Json::array({{{"type", "RectTransform"}, {"anchoredPosition", {0, 300}}, {"sizeDelta", {200, 100}}},
                                     {{"type", "Image"}, {"color", {1, 1, 1, 1}}},
                                     {{"type", "Button"}, {"target", "@"}, {"method", "Clicked"}, {"argument", "UiBtn"}}})}}})}};
    return {{"name", "Boot"},
            {"components", Json::array({{{"type", "TapProbe"}}})},
            {"children",
             Json::array({{{"name", "Main Camera"},
                           {"position", {0, 0, -10}},
                           {"components", Json::array({{{"type", "Camera"}, {"orthographicSize", 5.68}}})}},
                          // Under the UI button (canvas y 300 of 1136 -> world y 3).
                          box("UnderUi", 0, 3, 0, 3, 2),
                          // Overlapping pair at different depths.
                          box("Far", -2, 0, 1), box("Near", -2, 0, -1),
                          // Overlapping pair at the same depth: the later one takes it.
                          box("TieFirst", 2, 0, 0), box("TieSecond", 2, 0, 0),
                          box("Left", -2, -3, 0), box("Right", 2, -3, 0),
                          // Full screen, in front of everything, off at first.
                          box("Blocker", 0, 0, -5, 20, 20, false),
                          canvas})}};
}

class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        TapProbe::hits().clear();
        assets.writeJson("scenes/Boot", routingScene());
        h = std::make_unique<AppHarness>(std::vector<std::string>{"--assets", assets.dir(), "--screen", "1080x1920"});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& [n, f] : TapProbe::hits()) out.push_back(n);
        return out;
    }
    TempAssets assets;
    std::unique_ptr<AppHarness> h;
};

TEST_F(Routing, TapsReachTheRightTarget) {
    struct Case {
        const char* tap;
        const char* expected;
    };
    const Case cases[] = {
        {"UiBtn", "UiBtn"},      // UI before the collider under it
        {"UnderUi", "UiBtn"},    // the collider's centre lies under the button too
        {"Far", "Near"},         // nearest the camera wins
        {"Near", "Near"},
        {"TieFirst", "TieSecond"},  // same depth: the later one
        {"Left", "Left"},
    };
    for (const auto& c : cases) {
        TapProbe::hits().clear();
        ASSERT_TRUE(h->tap(c.tap)) << c.tap;
        EXPECT_EQ(names(), std::vector<std::string>{c.expected}) << "tap " << c.tap;
    }
}

TEST_F(Routing, TapOnTheUnderUiColliderOutsideTheButtonReachesIt) {
    // The collider is wider than the button: its right end is the collider's alone.
    Object* under = h->find("UnderUi");
    ASSERT_TRUE(under);
    Vec2 p = Camera::main()->worldToScreen(1.3f, 3, 1080, 1920);
    h->tapAt(p.x, p.y);
    EXPECT_EQ(names(), std::vector<std::string>{"UnderUi"});
}

TEST_F(Routing, AFullScreenBlockerTakesEveryTap) {
    h->find("Boot")->findChild("Blocker")->setActive(true);
    for (const char* n : {"Left", "Near", "TieFirst", "UnderUi"}) ASSERT_TRUE(h->tap(n));
    EXPECT_EQ(names(), (std::vector<std::string>{"Blocker", "Blocker", "Blocker", "UiBtn"}))
        << "the blocker is a collider: the UI still comes first";
}

TEST_F(Routing, ADragFromOneTargetToAnotherTapsNothing) {
    float lx, ly, rx, ry;
    ASSERT_TRUE(h->app().screenPointOf("Left", lx, ly));
    ASSERT_TRUE(h->app().screenPointOf("Right", rx, ry));
    h->world().queuePress(lx, ly);
    h->world().queueRelease(rx, ry);
    h->frame();
    EXPECT_TRUE(names().empty());
    // A press and a release over empty space does nothing either, and breaks nothing after.
    h->tapAt(5, 1900);
    EXPECT_TRUE(names().empty());
    ASSERT_TRUE(h->tap("Right"));
    EXPECT_EQ(names(), std::vector<std::string>{"Right"});
}

TEST_F(Routing, ABurstArrivesInOneFrameInOrder) {
    long long before = h->world().frameCount();
    ASSERT_TRUE(h->tapBurst({"Left", "Right", "UiBtn"}));
    ASSERT_EQ(names(), (std::vector<std::string>{"Left", "Right", "UiBtn"}));
    for (auto& [n, f] : TapProbe::hits()) EXPECT_EQ(f, before + 1) << n;
}

TEST_F(Routing, MissingOrInactiveObjectsCannotBeTapped) {
    long long before = h->world().frameCount();
    EXPECT_FALSE(h->tap("NoSuchThing"));
    EXPECT_FALSE(h->tap("Blocker")) << "inactive";
    EXPECT_FALSE(h->tapBurst({"Left", "NoSuchThing"}));
    EXPECT_EQ(h->world().frameCount(), before) << "a failed tap runs no frame";
    EXPECT_TRUE(names().empty());
    // A path suffix names the object too.
    EXPECT_TRUE(h->tap("Boot/Left"));
    EXPECT_EQ(names(), std::vector<std::string>{"Left"});
}

}  // namespace
}  // namespace tr
