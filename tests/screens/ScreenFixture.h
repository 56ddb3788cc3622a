// A bare world over the built asset folder, with recording services and a preference
// store in a fresh temporary folder: enough to load the real screen templates without
// the whole app.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"

namespace tr::test {

class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        static int n = 0;
        dir = (std::filesystem::temp_directory_path() /
               ("tr_screens_" + std::to_string(::getpid()) + "_" + std::to_string(++n)))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/data");
        std::filesystem::create_directories(dir + "/cache");
        svc.device.appVersion = "1.2";
        svc.device.dataDir = dir + "/data";
        svc.device.cacheDir = dir + "/cache";
        svc.config.supportMail = "support@example.com";
        svc.config.appListUrl = "https://apps.example.com/";
        svc.config.characterSiteUrl = "https://chara.example.com/";
        newPrefs();
        svc.opener = &opener;
        svc.share = &share;
        svc.analytics = &analytics;
        svc.tracking = &tracking;
        svc.webViews = &webViews;
        svc.audio = &audio;
        setServices(&svc);
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world->useVirtualClock(1.0 / 60);
    }
    ~ScreenFixture() override {
        world.reset();
        setServices(nullptr);
        std::filesystem::remove_all(dir);
    }

    // A store read back from disk, as the next app start sees it.
    void newPrefs() {
        prefs = std::make_unique<PrefStore>(dir + "/data");
        svc.prefs = prefs.get();
    }
    Object* camera() {
        Object* cam = world->createObject("Main Camera");
        cam->transform.localPosition = {0, 0, -10};
        cam->addComponent<Camera>();
        return cam;
    }
    // Taps the centre of an object's collider through the real input path.
    void tapObject(Object* o) {
        ASSERT_NE(o, nullptr);
        auto* col = o->getComponent<BoxCollider2D>();
        ASSERT_NE(col, nullptr) << o->path();
        Rect b = col->worldBox();
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Vec2 p = cam->worldToScreen(b.x + b.w / 2, b.y + b.h / 2, world->screenWidth(), world->screenHeight());
        world->queueTap(p.x, p.y);
        world->frame();
    }
    void tap(const std::string& name) { tapObject(world->findLatest(name)); }

    std::string dir;
    Services svc;
    std::unique_ptr<PrefStore> prefs;
    RecordingUrlOpener opener;
    RecordingShareSheet share;
    RecordingAnalytics analytics;
    ScriptedTrackingAndReview tracking;
    SilentAudio audio;
    RecordingWebViewFactory webViews;
    std::unique_ptr<World> world;
};

}  // namespace tr::test
