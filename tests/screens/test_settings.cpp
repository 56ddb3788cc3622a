/*
 * Opens the settings screen over a real preference store and checks both directions: stored
 * numbers decide which buttons look selected, and a tap stores a number and moves the selection.
 * Tests fill the store before calling open(), then compare the state of all nine buttons as one
 * string from all(). The fixture's store and the screen share the same four keys.
 */
#include "ScreenFixture.h"
#include "screens/SettingMng.h"

namespace tr::test {
namespace {

class SettingsTest : public ScreenFixture {
protected:
    SettingsTest() { camera(); }
    void open() {
        root = world->instantiate("scenes/SettingScene");
        world->frame();
    }
    // "selected" buttons: renderer and collider both off; the rest both on.
    std::string selection(const std::vector<std::string>& names) {
        std::string s;
        for (auto& n : names) {
            Object* b = root->findChild(n);
            bool r = b->getComponent<SpriteRenderer>()->enabled, c = b->getComponent<BoxCollider2D>()->enabled;
            // Renderer and collider must switch together; if they differ, the failure names the
            // button and the string follows the renderer.
            EXPECT_EQ(r, c) << n;
            s += r ? "." : "x";
        }
        return s;
    }
    // The groups follow the order level, save, put, open. With 1 stored everywhere this gives ".x.
    // .x .x .x".
    std::string all() {
        return selection({"LvBtn0", "LvBtn1", "LvBtn2"}) + " " + selection({"SetBtn0_0", "SetBtn0_1"}) + " " +
               selection({"SetBtn1_0", "SetBtn1_1"}) + " " + selection({"SetBtn2_0", "SetBtn2_1"});
    }
    void defaults() {
        for (const char* k : {"setStageLv", "setSaveMode", "setPutMode", "setOpenMode"}) prefs->setInt(k, 1);
    }
    Object* root = nullptr;
};

TEST_F(SettingsTest, ShowsStoredChoices) {
    defaults();
    open();
    EXPECT_EQ(all(), ".x. .x .x .x");
    // The first screen goes before the second opens, and root is then replaced, so all() reads the
    // new buttons.
    world->destroy(root);
    prefs->setInt("setStageLv", 2);
    prefs->setInt("setPutMode", 0);
    open();
    EXPECT_EQ(all(), "..x .x x. .x");
}

TEST_F(SettingsTest, TapStoresAndMovesTheSelection) {
    defaults();
    open();
    // The steps build on each other: each string keeps what earlier taps chose. After SetBtn1_0
    // the level is still 2 and the save mode still 0, hence "..x x. x. .x".
    const struct {
        const char* button;
        const char* key;
        int value;
        const char* shown;
    } steps[] = {
        {"LvBtn0", "setStageLv", 0, "x.. .x .x .x"},
        {"LvBtn2", "setStageLv", 2, "..x .x .x .x"},
        {"SetBtn0_0", "setSaveMode", 0, "..x x. .x .x"},
        {"SetBtn1_0", "setPutMode", 0, "..x x. x. .x"},
        {"SetBtn2_0", "setOpenMode", 0, "..x x. x. x."},
        {"SetBtn2_1", "setOpenMode", 1, "..x x. x. .x"},
    };
    for (const auto& s : steps) {
        tap(s.button);
        // The fallback of -1 matches no expected value, so a key that was never stored cannot pass
        // as 0.
        EXPECT_EQ(prefs->getInt(s.key, -1), s.value) << s.button;
        EXPECT_EQ(all(), s.shown) << s.button;
    }
}

TEST_F(SettingsTest, SelectedButtonTakesNoTap) {
    defaults();
    open();
    prefs->setInt("setStageLv", 1);
    // Stored behind the screen's back: a tap on the selected button must not rewrite it.
    Object* selected = root->findChild("LvBtn1");
    EXPECT_FALSE(selected->getComponent<BoxCollider2D>()->enabled);
    // No level button stands for 7, so if LvBtn1 did store its value, the number read back would
    // change.
    prefs->setInt("setStageLv", 7);
    tap("LvBtn1");
    EXPECT_EQ(prefs->getInt("setStageLv"), 7);
}

TEST_F(SettingsTest, BackStoresNothingAndLeaves) {
    defaults();
    open();
    // Taken after open(), so the comparison covers the tap and the frames that follow, not
    // anything done while opening.
    const std::string before = prefs->serialize();
    tap("BackBtn");
    world->frame();
    EXPECT_EQ(prefs->serialize(), before);
    EXPECT_EQ(world->find("SettingScene"), nullptr);
}

TEST_F(SettingsTest, OutOfRangeStoredValueSelectsNothing) {
    defaults();
    prefs->setInt("setStageLv", 5);
    open();
    // The three level buttons stand for 0 to 2, so 5 matches none and all three stay visible and
    // tappable; the other groups are unaffected.
    EXPECT_EQ(all(), "... .x .x .x");
}

}  // namespace
}  // namespace tr::test
