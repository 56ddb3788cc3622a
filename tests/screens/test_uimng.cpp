/*
 * Checks the layout UiMng derives from the screen's pixel size and the device model, over a table
 * of worked screens reached both at boot and by a resize. boot() feeds in the size and model and
 * triggers the calculation; expectWorked() then compares UiMng's static results, the camera and
 * the positions of two screen groups with a row of the table. Because those results are static,
 * they outlive a world and have to be cleared between rows. The remaining tests cover the digit
 * sprites and the refusal of templates whose fixed lists have the wrong length.
 */
#include <cmath>
#include <functional>

#include "ScreenFixture.h"
#include "screens/UiMng.h"

namespace tr::test {
namespace {

class UiMngTest : public ScreenFixture {
protected:
    // The size, model and cleared statics must be in place before the template is instantiated and
    // the layout calculated. UIControl() comes last because it is reached through UiMng::mng,
    // which needs a loaded BootScreen.
    void boot(int w, int h, const std::string& model) {
        svc.device.screenWidth = w;
        svc.device.screenHeight = h;
        svc.device.model = model;
        world->setScreenSize(w, h);
        UiMng::addTop = UiMng::addBot = 0;
        UiMng::safeArea = false;
        cam = camera()->getComponent<Camera>();
        root = world->instantiate("scenes/BootScreen");
        UiMng::mng->UIControl();
    }
    Camera* cam = nullptr;
    Object* root = nullptr;
};

// The values hang together: for 1080x2340, dispS is 1080 / 320 = 3.375, screenH is 2340 * 640 /
// 1080 = 1386.67 and scrnHeight is screenH / 200 = 6.9333. camSize comes from screenH rounded to a
// whole number, 1387 / 200 = 6.935. The margin is half the excess over 1280, 106.67 / 2, cut to
// 53.
struct Case {
    int w, h;
    const char* model;
    float camSize, dispS, screenH, scrnHeight;
    int margin;
    bool moved;
    float movedY;
};

// Heights 1136 and 1135 sit on either side of the limit below which the bottom group is lifted,
// and 1080x2160 scales to exactly 1280, the tallest screen without margins. "MyiPadClone" has iPad
// in the middle of its name. The resize test picks rows 0 and 4 by index, so keep the short screen
// and the one with margins in those places.
const Case kWorked[] = {
    {640, 960, "Pixel", 4.8f, 2, 960, 4.8f, 0, true, -3.8f},
    {640, 1136, "Pixel", 5.68f, 2, 1136, 5.68f, 0, false, 0},
    {640, 1135, "Pixel", 5.675f, 2, 1135, 5.675f, 0, true, 1 - 5.675f},
    {1080, 2160, "Pixel", 6.4f, 3.375f, 1280, 6.4f, 0, false, 0},
    {1080, 2340, "Pixel", 6.935f, 3.375f, 1386.67f, 6.9333f, 53, false, 0},
    {1536, 2048, "iPad Pro", 4.265f, 4.8f, 853.33f, 4.2667f, 0, true, -3.2667f},
    {1536, 2048, "MyiPadClone", 4.265f, 4.8f, 853.33f, 4.2667f, 0, true, -3.2667f},
};

void expectWorked(const Case& c, const Camera* cam, Object* root) {
    EXPECT_NEAR(cam->orthographicSize, c.camSize, 1e-4);
    EXPECT_NEAR(UiMng::DispS, c.dispS, 1e-4);
    EXPECT_NEAR(UiMng::screenH, c.screenH, 1e-2);
    EXPECT_NEAR(UiMng::scrnHeight, c.scrnHeight, 1e-4);
    EXPECT_NEAR(UiMng::scrnWidth, 3.2f, 1e-4);
    EXPECT_EQ(UiMng::addTop, c.margin);
    EXPECT_EQ(UiMng::addBot, c.margin);
    EXPECT_EQ(UiMng::safeArea, c.margin != 0);
    Object* bottom = root->findChild("MenuBottom");
    // An unmoved group stays at -4.2 whatever the screen. A lifted one sits 1 above the bottom
    // edge, as in 1 - 4.8 = -3.8.
    EXPECT_NEAR(bottom->worldPosition().y, c.moved ? c.movedY : -4.2f, 1e-4);
    Object* corner = root->findChild("HowtoCorner");
    EXPECT_NEAR(corner->worldPosition().x, -3.2f, 1e-4);
    // The corner follows the top edge less the margin, which is in hundredths of a world unit:
    // 6.9333 - 0.53 = 6.4033.
    EXPECT_NEAR(corner->worldPosition().y, c.scrnHeight - c.margin / 100.0f, 1e-3);
}

TEST_F(UiMngTest, WorkedScreens) {
    for (const Case& c : kWorked) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.model);
        // boot() adds a camera and a BootScreen each time, so every row gets a fresh world;
        // otherwise those of earlier rows would still be there.
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        boot(c.w, c.h, c.model);
        expectWorked(c, cam, root);
    }
}

// The same values when the screen becomes that size later: from a tall screen with
// margins and from a short one whose bottom group was lifted, and back again.
TEST_F(UiMngTest, WorkedScreensReachedByAResize) {
    for (const Case& c : kWorked) {
        for (const Case& from : {kWorked[0], kWorked[4]}) {
            SCOPED_TRACE(std::to_string(from.w) + "x" + std::to_string(from.h) + " to " + std::to_string(c.w) + "x" +
                         std::to_string(c.h) + " " + c.model);
            world = std::make_unique<World>();
            world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
            world->useVirtualClock(1.0 / 60);
            boot(from.w, from.h, c.model);
            world->resizeScreen(c.w, c.h);
            world->frame();
            // The resize is given to the world only, so these two lines show that it also reaches
            // the device service.
            EXPECT_EQ(svc.device.screenWidth, c.w);
            EXPECT_EQ(svc.device.screenHeight, c.h);
            expectWorked(c, cam, root);
            world->resizeScreen(from.w, from.h);
            world->frame();
            // The lift follows the model, which a resize keeps.
            Case back = from;
            back.model = c.model;
            const bool iPad = std::string(c.model).find("iPad") != std::string::npos;
            back.moved = from.moved || iPad;
            // Worked out here because a row that is not lifted holds 0. An iPad model on the
            // 1080x2340 screen is lifted above the bottom margin: 0.53 - 6.9333 + 1 = -5.4033.
            back.movedY = from.margin / 100.0f - from.scrnHeight + 1;
            expectWorked(back, cam, root);
        }
    }
}

TEST_F(UiMngTest, PublishesDigitSetsInValueOrder) {
    boot(1080, 1920, "Pixel");
    for (int d = 0; d < 10; ++d) {
        ASSERT_TRUE(UiMng::bigNums[d] && UiMng::smlNums[d]) << d;
        EXPECT_EQ(UiMng::bigNums[d]->name, "art/digits/big_" + std::to_string(d));
        EXPECT_EQ(UiMng::smlNums[d]->name, "art/digits/small_" + std::to_string(d));
    }
}

// The lists that must hold exactly so many entries: a screen template with one entry
// more or fewer does not load, and says which field is wrong.
TEST_F(ScreenFixture, FixedListsOfAnotherLengthFailToLoad) {
    struct Case {
        const char* scene;
        const char* component;
        const char* field;
    };
    const Case cases[] = {
        {"scenes/BootScreen", "UiMng", "BigNums"},      {"scenes/BootScreen", "UiMng", "SmlNums"},
        {"scenes/GameScene", "GmMng", "Boxes"},         {"scenes/GameScene", "GmMng", "InfoSprite"},
        {"scenes/GameScene", "GmMng", "colors"},        {"scenes/ResultScene", "ResultMng", "IndexText"},
        {"scenes/ResultScene", "ResultMng", "ScrDigsE"}, {"scenes/SelectScene", "SlctMng", "SlctObj"},
        {"scenes/HowtoScene", "HowtoMng", "BackSprite"}, {"scenes/HowtoScene", "HowtoMng", "PageBtn"},
    };
    // Searches a node's own components before going down into its children, and returns null when
    // the type is nowhere. The result points into the tree passed in, so editing through it
    // changes that tree. It is a std::function because the lambda has to call itself.
    std::function<Json*(Json&, const std::string&)> find = [&](Json& node, const std::string& type) -> Json* {
        if (node.contains("components"))
            for (Json& c : node["components"])
                if (c.value("type", "") == type) return &c;
        if (node.contains("children"))
            for (Json& ch : node["children"])
                if (Json* c = find(ch, type)) return c;
        return nullptr;
    };
    for (const auto& c : cases) {
        for (int change : {-1, 1}) {
            SCOPED_TRACE(std::string(c.scene) + " " + c.field + (change < 0 ? " one short" : " one over"));
            const Json* real = world->assets().templateJson(c.scene);
            ASSERT_NE(real, nullptr);
            // A copy, so the asset store's own template stays whole for the cases that follow.
            Json broken = *real;
            Json* comp = find(broken, c.component);
            ASSERT_NE(comp, nullptr);
            Json& list = (*comp)[c.field];
            ASSERT_TRUE(list.is_array());
            // Repeating the last entry adds a value of the right kind, which leaves the length as
            // the one thing wrong with the list.
            if (change < 0) list.erase(list.size() - 1);
            else list.push_back(list.back());
            world->assets().addTemplate("test/Broken", broken);
            try {
                world->instantiate("test/Broken");
                ADD_FAILURE() << "loaded";
            } catch (const TemplateError& e) {
                // The message must name the field, so a template that fails to load for an
                // unrelated reason does not pass.
                EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace tr::test
