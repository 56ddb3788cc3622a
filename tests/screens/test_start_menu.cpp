/*
 * Drives the start menu with taps sent through the input path, checking its sound toggle, the
 * screens its buttons open and the links it hands to the URL opener. The music source is an object
 * of its own, shared through DataMng::mainBgm, so menus can come and go while the same source
 * carries on. What is stored and playing when open() runs decides the menu's first state, so a
 * test must arrange both beforehand.
 */
#include "common/DataMng.h"
#include "ScreenFixture.h"
#include "screens/StartMng.h"

namespace tr::test {
namespace {

class StartMenuTest : public ScreenFixture {
protected:
    StartMenuTest() {
        camera();
        Object* music = world->createObject("Music");
        bgm = music->addComponent<AudioSource>();
        bgm->clip = world->assets().clip("sound/bgm");
        bgm->loop = true;
        DataMng::mainBgm = bgm;
    }
    // Runs before the base destructor resets the world in which the source was created, so the
    // static pointer does not outlive it.
    ~StartMenuTest() override { DataMng::mainBgm = nullptr; }
    Object* open() {
        menu = world->instantiate("scenes/StartScene");
        world->frame();
        return menu;
    }
    bool markShown() { return menu->findChild("MenuBottom/SoundBtn/SoundOff")->getComponent<SpriteRenderer>()->enabled; }

    AudioSource* bgm = nullptr;
    Object* menu = nullptr;
};

TEST_F(StartMenuTest, SoundToggleCases) {
    const struct {
        const char* what;
        int stored;          // -1: absent
        bool playingBefore;  // music already running (silently or not)
        int presses;
        int storedAfter;
        float volumeAfter;
        bool markAfter;
        int playsAfter;      // play() calls in all
    } cases[] = {
        {"fresh install, no press: music starts", -1, false, 0, -1, 1, false, 1},
        {"sound on, one press: muted, not stopped", 0, false, 1, 1, 0, true, 1},
        {"two presses: back as it was", 0, false, 2, 0, 1, false, 1},
        {"any non-zero value is off", 2, false, 0, 2, 0, true, 0},
        {"2 then a press: stores 0 and starts the music", 2, false, 1, 0, 1, false, 1},
        {"on while it runs silently: only the volume", 1, true, 1, 0, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefs->deleteAll();
        if (c.stored >= 0) prefs->setInt("setBgmFlag", c.stored);
        bgm->stop();
        // Zeroed before the optional play() below, so that call counts too. In the last case it is
        // the one expected call, which shows the toggle changed the volume without starting the
        // music again.
        bgm->playCount = 0;
        if (c.playingBefore) bgm->play();
        open();
        for (int i = 0; i < c.presses; ++i) tap("SoundBtn");
        if (c.storedAfter >= 0) EXPECT_EQ(prefs->getInt("setBgmFlag", -1), c.storedAfter);
        else EXPECT_FALSE(prefs->hasKey("setBgmFlag"));
        EXPECT_FLOAT_EQ(bgm->getVolume(), c.volumeAfter);
        EXPECT_EQ(markShown(), c.markAfter);
        EXPECT_EQ(bgm->playCount, c.playsAfter);
        // Muting leaves the source running: "sound on, one press" ends at volume 0 and still
        // playing. Only a case in which play() was not called at all ends stopped.
        EXPECT_EQ(bgm->isPlaying(), c.playsAfter > 0);
        world->destroy(menu);
        world->frame();
    }
}

TEST_F(StartMenuTest, ControlsOpenTheirScreensOnTop) {
    open();
    const struct {
        const char* control;
        const char* screen;
    } cases[] = {{"HowtoBtn", "HowtoScene"}, {"SettingBtn", "SettingScene"}, {"StartBtn", "SelectScene"}};
    for (const auto& c : cases) {
        // Absent before the tap, so finding it afterwards proves the tap created it.
        ASSERT_EQ(world->findLatest(c.screen), nullptr);
        tap(c.control);
        Object* screen = world->findLatest(c.screen);
        ASSERT_NE(screen, nullptr) << c.control;
        EXPECT_TRUE(menu->activeInHierarchy());
        world->destroy(screen);
        world->frame();
    }
}

TEST_F(StartMenuTest, OutsideLinksByPlatform) {
    const struct {
        Platform platform;
        std::vector<std::string> opened;
    } cases[] = {
        {Platform::Android,
         {"https://apps.example.com/applist/tamble.php?Name=tamble_reversi",
          "https://chara.example.com/sp/?access_from=hvapp_i13"}},
        {Platform::IPhone, {"https://chara.example.com/sp/?access_from=hvapp_i14"}},
        {Platform::Other,
         {"https://apps.example.com/applist/tamble.php?Name=tamble_reversi", "https://chara.example.com/"}},
    };
    open();
    for (const auto& c : cases) {
        // The menu is already open when the platform changes, so the links have to be chosen at
        // the tap and not when the menu is built.
        svc.device.platform = c.platform;
        opener.opened.clear();
        tap("HalvernBtn");
        tap("TambleBtn");
        // The whole list is compared, so the single entry for iPhone also means that one of the
        // two taps opened nothing.
        EXPECT_EQ(opener.opened, c.opened);
    }
}

}  // namespace
}  // namespace tr::test
