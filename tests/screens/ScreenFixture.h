// A bare world over the built asset folder, with the test services (a preference store
// in a private temporary folder) and the shared fields reset: enough to load the real
// screen templates without the whole app.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "support/Taps.h"
#include "support/TestServices.h"

namespace tr::test {

class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        resetGameStatics();
        svc.device.appVersion = "1.2";
        svc.config.supportMail = "support@example.com";
        svc.config.appListUrl = "https://apps.example.com/";
        svc.config.characterSiteUrl = "https://chara.example.com/";
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world->useVirtualClock(1.0 / 60);
    }
    ~ScreenFixture() override { world.reset(); }

    // A store read back from disk, as the next app start sees it.
    void newPrefs() { services.reopenPrefs(); }
    Object* camera() {
        Object* cam = world->createObject("Main Camera");
        cam->transform.localPosition = {0, 0, -10};
        cam->addComponent<Camera>();
        return cam;
    }
    // Taps the centre of an object's collider through the real input path.
    void tapObject(Object* o) {
        ASSERT_EQ(queueColliderTap(*world, o), "");
        world->frame();
    }
    void tap(const std::string& name) { tapObject(world->findLatest(name)); }

    TestServices services{TestServices::Store::OnDisk, "tr-screens-"};
    const std::string dir = services.dir.str();
    Services& svc = services.svc;
    std::unique_ptr<PrefStore>& prefs = services.prefs;
    RecordingUrlOpener& opener = services.opener;
    RecordingShareSheet& share = services.share;
    RecordingAnalytics& analytics = services.analytics;
    ScriptedTrackingAndReview& tracking = services.tracking;
    SilentAudio& audio = services.audio;
    RecordingWebViewFactory& webViews = services.webViews;
    std::unique_ptr<World> world;
};

}  // namespace tr::test
