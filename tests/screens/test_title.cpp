/*
 * Puts the boot shell and the title in one world and steps the title through its states: waiting
 * until Init(), showing its controls, then fading out over the start menu. Most input goes
 * straight to LoadMng through MenuCtr(); real taps are used where the shell's collider has to
 * block the menu beneath. Time comes from the fixture's virtual clock, so runFor() reaches the
 * same point of the fade on each run.
 */
#include "common/Links.h"
#include "ScreenFixture.h"
#include "screens/CmnMng.h"
#include "screens/LoadMng.h"

namespace tr::test {
namespace {

class TitleTest : public ScreenFixture {
protected:
    TitleTest() {
        camera();
        shell = world->instantiate("scenes/BootShell");
        boot = world->instantiate("scenes/BootTitle");
        title = boot->findChild("Title");
        mng = title->getComponent<LoadMng>();
        world->frame();
    }
    bool active(const char* child) { return boot->findChild(std::string("TitleControls/") + child)->activeSelf(); }
    Color picture() { return title->getComponent<Image>()->color; }

    Object* shell = nullptr;
    Object* boot = nullptr;
    Object* title = nullptr;
    LoadMng* mng = nullptr;
};

TEST_F(TitleTest, WaitsWithTheLoadingIndicatorUntilInit) {
    EXPECT_EQ(LoadMng::mng.get(), mng);
    EXPECT_EQ(mng->VersionText->text, "Ver 1.2");
    EXPECT_TRUE(mng->VersionText->enabled);
    // Five seconds pass to show that waiting alone does not end the loading state.
    world->runFor(5);
    EXPECT_TRUE(active("LoadingTextObj"));
    EXPECT_FALSE(active("StartButton"));
    mng->Init();
    EXPECT_FALSE(active("LoadingTextObj"));
    EXPECT_TRUE(active("StartButton"));
}

TEST_F(TitleTest, OnlyTheExactTypesAct) {
    mng->Init();
    for (const char* t : {"Start", "START", "", "privacy ", "Contact"}) mng->MenuCtr(t);
    world->frame();
    EXPECT_EQ(world->find("StartScene"), nullptr);
    EXPECT_TRUE(active("StartButton"));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(TitleTest, FadeStepColour) {
    // The step value is an alpha from 0 to 255 with its fraction dropped, so 254.9 gives 254/255.
    // It is not clamped: 300 keeps its low byte, 300 - 256 = 44. The colour channels are clamped,
    // so 1.5 becomes 1 and -1 becomes 0.
    const struct {
        Color before;
        float trans;
        Color after;
    } cases[] = {
        {{1, 1, 1, 1}, 127.9f, {1, 1, 1, 127 / 255.0f}},
        {{1, 1, 1, 1}, 254.9f, {1, 1, 1, 254 / 255.0f}},
        {{1, 1, 1, 1}, 0, {1, 1, 1, 0}},
        {{0.5f, 1.5f, -1, 1}, 255, {128 / 255.0f, 1, 0, 1}},  // 127.5 rounds to even; clamped
        {{1, 1, 1, 1}, 300, {1, 1, 1, 44 / 255.0f}},          // low byte kept
    };
    for (const auto& c : cases) {
        title->getComponent<Image>()->color = c.before;
        mng->ChangeColor(c.trans);
        const Color got = picture();
        EXPECT_FLOAT_EQ(got.r, c.after.r) << c.trans;
        EXPECT_FLOAT_EQ(got.g, c.after.g) << c.trans;
        EXPECT_FLOAT_EQ(got.b, c.after.b) << c.trans;
        EXPECT_FLOAT_EQ(got.a, c.after.a) << c.trans;
    }
}

TEST_F(TitleTest, StartPutsTheMenuBeneathAndFadesForTwoAndAHalfSeconds) {
    mng->Init();
    mng->MenuCtr("start");
    Object* menu = world->findLatest("StartScene");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(active("StartButton"));
    EXPECT_FALSE(active("PrivacyButton"));
    EXPECT_FALSE(active("ContactButton"));
    EXPECT_FALSE(mng->VersionText->enabled);

    // The alpha holds at 1 for the first 0.5 s and then falls evenly to 0 over 2 s. One frame of
    // 1/60 s moves it by about 0.008, so the 0.02 tolerance below allows roughly two frames.
    world->runFor(0.45);
    EXPECT_FLOAT_EQ(picture().a, 1);
    world->runFor(1.05);  // 1.5 s: half way through the fade
    EXPECT_NEAR(picture().a, 0.5f, 0.02f);
    world->runFor(0.9);
    tap("HowtoBtn");  // 2.4 s: still blocked
    EXPECT_EQ(world->find("HowtoScene"), nullptr);
    EXPECT_TRUE(shell->getComponent<BoxCollider2D>()->enabled);

    world->runFor(0.15);
    EXPECT_FALSE(title->activeSelf());
    EXPECT_FLOAT_EQ(picture().a, 0);
    EXPECT_FALSE(shell->getComponent<BoxCollider2D>()->enabled);
    // The same tap that did nothing at 2.4 s now works, so it was the shell's collider that held
    // it back and not the button.
    tap("HowtoBtn");
    EXPECT_NE(world->find("HowtoScene"), nullptr);
}

TEST_F(TitleTest, ContactOpensTheMailComposer) {
    mng->MenuCtr("contact");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], contactMailUri("support@example.com", "1.2"));
    // The platform changes but the mail text must still contain "_Android_1.2": that tag does not
    // follow the device.
    svc.device.platform = Platform::IPhone;
    mng->MenuCtr("contact");
    EXPECT_NE(opener.opened[1].find(percentEncode("_Android_1.2")), std::string::npos);
    EXPECT_TRUE(active("PrivacyButton"));
}

}  // namespace
}  // namespace tr::test
