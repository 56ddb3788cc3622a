// A bare world over the built asset folder with the test services (a preference store
// in a private temporary folder), the digit sets published and the shared statics reset:
// enough to open the result, stage select and viewer templates without the whole app.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "common/DataMng.h"
#include "game/GmMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Screenshot.h"
#include "progress/CompMng.h"
#include "progress/ResultMng.h"
#include "progress/SlctMng.h"
#include "screens/CmnMng.h"
#include "screens/UiMng.h"
#include "support/Taps.h"
#include "support/TestServices.h"

namespace tr::test {

class ProgressFixture : public ::testing::Test {
protected:
    ProgressFixture() {
        resetGameStatics();
        svc.config.appListUrl = "https://apps.example.com/";
        svc.config.shareLink = "https://share.example.com/tr";

        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world->useVirtualClock(1.0 / 60);
        Object* cam = world->createObject("Main Camera");
        cam->transform.localPosition = {0, 0, -10};
        cam->addComponent<Camera>();

        for (int d = 0; d < 10; ++d) {
            UiMng::bigNums[d] = sprite("art/digits/big_" + std::to_string(d));
            UiMng::smlNums[d] = sprite("art/digits/small_" + std::to_string(d));
        }
        resetProgress();
        // The settings as a first start leaves them.
        prefs->setInt("setSaveMode", 1);
        prefs->setInt("setBgmFlag", 0);
    }
    ~ProgressFixture() override { world.reset(); }

    SpriteRef sprite(const std::string& name) {
        SpriteRef s = world->assets().sprite(name);
        EXPECT_TRUE(s) << name;
        return s;
    }

    // Empty progress, as the data manager loads it on a first start.
    void resetProgress() {
        DataMng::openPoint.assign(16, std::vector<int>(64, 0));
        for (int s = 0; s < 16; ++s) {
            prefs->setInt("recOpenCnt" + std::to_string(s), 0);
            prefs->setString("recOpenPoint" + std::to_string(s), ResultMng::RecordText(DataMng::openPoint[s]));
        }
    }
    // Stage progress with the first `count` cells opened, in memory and in the store.
    void openFirst(int stage, int count) {
        for (int i = 0; i < 64; ++i) DataMng::openPoint[stage][i] = i < count ? 1 : 0;
        prefs->setInt("recOpenCnt" + std::to_string(stage), count);
        prefs->setString("recOpenPoint" + std::to_string(stage), ResultMng::RecordText(DataMng::openPoint[stage]));
    }

    // The main music on an object of its own, as the data manager carries it.
    AudioSource* music() {
        Object* o = world->createObject("DataMng");
        auto* src = o->addComponent<AudioSource>();
        src->clip = world->assets().clip("sound/bgm");
        src->loop = true;
        DataMng::mainBgm = CompRef<AudioSource>(src);
        DataMng::mainBgmObj = ObjRef(o);
        return src;
    }

    // Taps the centre of an object's collider through the real input path.
    void tapObject(Object* o) {
        ASSERT_EQ(queueColliderTap(*world, o), "");
        world->frame();
    }
    void tap(const std::string& name) {
        Object* o = world->findLatest(name);
        ASSERT_NE(o, nullptr) << "no active " << name;
        tapObject(o);
    }
    SpriteRenderer* renderer(Object* root, const std::string& path) {
        Object* o = root->findChild(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->getComponent<SpriteRenderer>() : nullptr;
    }

    TestServices services{TestServices::Store::OnDisk, "tr-progress-"};
    Services& svc = services.svc;
    std::unique_ptr<PrefStore>& prefs = services.prefs;
    SilentAudio& audio = services.audio;
    RecordingScreenshooter& shots = services.shots;
    RecordingUrlOpener& opener = services.opener;
    RecordingShareSheet& share = services.share;
    std::unique_ptr<World> world;
};

}  // namespace tr::test
