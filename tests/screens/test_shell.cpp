/*
 * These tests start the boot shell from its scene template and look at what it leaves behind at
 * start-up and at quit. Starting gives a stored identifier, a default for the sound setting and
 * one analytics event, while quitting clears the share screenshots from the cache. Results are
 * read from the preferences, service objects and folders of the fixture. A later app start is
 * played by replacing the world while the folders stay, so stored values must come back from disk.
 */
#include <fstream>

#include "ScreenFixture.h"
#include "screens/CmnMng.h"

namespace tr::test {
namespace {

class ShellTest : public ScreenFixture {
protected:
    // The identifier is a static and outlives the world. Without the clear, a restart test could
    // pass on the value left in memory instead of the one read from storage.
    Object* boot() {
        CmnMng::UUID.clear();
        Object* shell = world->instantiate("scenes/BootShell");
        world->frame();
        return shell;
    }
    // A fresh world on the same folders, as the next app start.
    void restartApp() {
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world->useVirtualClock(1.0 / 60);
        newPrefs();
    }
    void touch(const std::string& path) { std::ofstream(path) << "png"; }
};

TEST_F(ShellTest, FirstStartMakesAnIdentifierThatSurvivesRestarts) {
    boot();
    const std::string id = CmnMng::UUID;
    ASSERT_EQ(id.size(), 16u);
    // With the size check above, this pins the format to 16 ASCII letters or digits.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    // The fallback of -1 tells a stored 0 from a key that was not written.
    EXPECT_EQ(prefs->getInt("setBgmFlag", -1), 0);
    // On disk at once, not only at the end of a frame.
    EXPECT_EQ(PrefStore(dir + "/data").getString("setUUIDmock"), id);

    restartApp();
    boot();
    EXPECT_EQ(CmnMng::UUID, id);
    EXPECT_EQ(prefs->getString("setUUIDmock"), id);
}

TEST_F(ShellTest, StoredSoundSettingIsKept) {
    prefs->setInt("setBgmFlag", 1);
    boot();
    EXPECT_EQ(prefs->getInt("setBgmFlag"), 1);
}

TEST_F(ShellTest, OneStartUpEventPerStart) {
    const struct {
        Platform platform;
        const char* name;
    } cases[] = {
        {Platform::Android, "タンブルリバーシ_And_1.2"},
        {Platform::IPhone, "タンブルリバーシ_iOS_1.2"},
        {Platform::Other, "タンブルリバーシ_PC_1.2"},
    };
    for (const auto& c : cases) {
        svc.device.platform = c.platform;
        analytics.events.clear();
        restartApp();
        boot();
        const std::string n = c.name;
        EXPECT_EQ(analytics.events, (std::vector<std::string>{"start " + n + " 1.2", "view " + n + " | StartUp", "end"}));
    }
}

TEST_F(ShellTest, BackKeyQuitsOnAndroidOnly) {
    const struct {
        Platform platform;
        bool quits;
    } cases[] = {{Platform::Android, true}, {Platform::IPhone, false}, {Platform::Other, false}};
    for (const auto& c : cases) {
        svc.device.platform = c.platform;
        svc.quitRequested = false;
        // The new world brings its own quit flag, but svc lives on across cases, which is why its
        // flag is reset by hand above.
        restartApp();
        boot();
        world->queueBackKey();
        world->frame();
        EXPECT_EQ(world->quitRequested(), c.quits);
        EXPECT_EQ(svc.quitRequested, c.quits);
    }
}

TEST_F(ShellTest, QuitRemovesTheShareScreenshotsFromTheCache) {
    boot();
    touch(dir + "/cache/screenshotR.png");
    touch(dir + "/cache/screenshotC.png");
    touch(dir + "/cache/other.png");
    // Same file name in the data folder: it must survive, which shows that the deletion is tied to
    // the cache folder and not to the name alone.
    touch(dir + "/data/screenshotR.png");
    world->quit();
    EXPECT_FALSE(std::filesystem::exists(dir + "/cache/screenshotR.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/cache/screenshotC.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/cache/other.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/screenshotR.png"));
}

TEST_F(ShellTest, QuitWithoutScreenshotsEndsCleanly) {
    boot();
    world->quit();
    EXPECT_TRUE(world->quitRequested());
}

}  // namespace
}  // namespace tr::test
