/*
 * Drives the how-to screen with taps and checks, after each turn, that the page number, heading,
 * picture and turning buttons agree. Each test calls open(), which builds the screen and runs a
 * frame, then acts and hands the expected state to expectPage(). The page number is a static of
 * HowtoMng, so it outlives a closed screen and the tests must show that a new visit resets it.
 */
#include "ScreenFixture.h"
#include "screens/HowtoMng.h"

namespace tr::test {
namespace {

class HowtoTest : public ScreenFixture {
protected:
    HowtoTest() { camera(); }
    void open() {
        root = world->instantiate("scenes/HowtoScene");
        mng = root->getComponent<HowtoMng>();
        world->frame();
    }
    // Page number, heading and picture shown, and which turning buttons show.
    void expectPage(int page, bool prev, bool next) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(HowtoMng::pageNo, page);
        // Sprite names end in the page number, so page 2 must show head_2 here and page_2 behind
        // it.
        EXPECT_EQ(mng->TopTitle->sprite->name, "art/howto/head_" + std::to_string(page));
        EXPECT_EQ(root->getComponent<SpriteRenderer>()->sprite->name, "art/howto/page_" + std::to_string(page));
        EXPECT_EQ(root->findChild("PrevBtn")->activeSelf(), prev);
        EXPECT_EQ(root->findChild("NextBtn")->activeSelf(), next);
    }
    Object* root = nullptr;
    HowtoMng* mng = nullptr;
};

TEST_F(HowtoTest, PagesThroughAndBack) {
    open();
    expectPage(0, false, true);
    tap("NextBtn");
    expectPage(1, true, true);
    tap("PrevBtn");
    expectPage(0, false, true);
    tap("NextBtn");
    tap("NextBtn");
    expectPage(2, true, true);
    tap("NextBtn");
    expectPage(3, true, false);
    // Where the next button was, the hidden button takes no tap.
    tapObject(root->findChild("NextBtn"));
    expectPage(3, true, false);
}

TEST_F(HowtoTest, UnknownTurnRedrawsWithoutTurning) {
    open();
    tap("NextBtn");
    // Blanking the heading makes a redraw visible: expectPage can only find head_1 again if
    // PageCtr set the sprite, even though the page stays at 1.
    mng->TopTitle->sprite = nullptr;
    mng->PageCtr("next");
    expectPage(1, true, true);
}

TEST_F(HowtoTest, BackLeavesAndTheNextVisitStartsOnPageZero) {
    open();
    tap("NextBtn");
    tap("NextBtn");
    tap("BackBtn");
    world->frame();
    EXPECT_EQ(world->find("HowtoScene"), nullptr);
    // The number stood at 2 when the screen closed. open() also replaces root and mng, which still
    // pointed into the closed screen.
    open();
    expectPage(0, false, true);
}

TEST_F(HowtoTest, TapsDoNotReachTheScreenBeneath) {
    Object* menu = world->instantiate("scenes/StartScene");
    open();
    // Emptied so that an address found below can only come from the tap that follows.
    opener.opened.clear();
    tap("TambleBtn");  // covered by the how-to screen
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(menu->activeInHierarchy());
}

}  // namespace
}  // namespace tr::test
