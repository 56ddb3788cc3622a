// A headless world with the real game screen template: the test services (memory
// preference store, silent audio, recorded screenshots), the shared fields reset, a camera for taps through the real input path, the boot
// data object (DataMng and the main music) and the large digit sprites.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/DataMng.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Screenshot.h"
#include "progress/ResultMng.h"
#include "screens/UiMng.h"
#include "support/TestServices.h"

namespace tr::test {

struct GameWorld {
    TestServices services{TestServices::Store::InMemory, "tr-game-"};
    Services& svc = services.svc;
    PrefStore& prefs = *services.prefs;
    SilentAudio& audio = services.audio;
    RecordingScreenshooter& shots = services.shots;
    LogCapture log;
    std::unique_ptr<World> world;
    Object* data = nullptr;

    static constexpr int kScreenW = 640, kScreenH = 1136;

    explicit GameWorld(std::uint64_t seed = 1) {
        resetGameStatics();
        seedRandom(seed);
        world = std::make_unique<World>();
        world->useVirtualClock(1.0 / 60);
        world->setScreenSize(kScreenW, kScreenH);
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        // The game hands its end to this stand-in, so these tests don't depend on the
        // result screen's own set-up.
        world->assets().addTemplate("test/ResultStub", Json{{"name", "ResultScene"}});
        Object* cam = world->createObject("Main Camera");
        cam->transform.localPosition = {0, 0, -10};
        cam->addComponent<Camera>()->orthographicSize = 5.68f;
        for (int i = 0; i < 10; ++i) UiMng::bigNums[i] = world->assets().sprite("art/digits/big_" + std::to_string(i));
    }
    ~GameWorld() { world.reset(); }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // The boot piece that loads progress and carries the music.
    void boot() { data = world->instantiate("scenes/BootData"); }

    GmMng* startGame(int stage = 0, bool stubResult = true) {
        GmMng::stgNo = stage;
        Object* root = world->instantiate("scenes/GameScene");
        auto* gm = root->getComponent<GmMng>();
        if (stubResult) gm->ResultScene = TemplateRef{"test/ResultStub"};
        return gm;
    }

    GmMng* gm() const { return GmMng::mng.get(); }
    BoxMng* cell(int n) const { return gm()->box(n); }

    // Press and release over the centre of the object, delivered in the next frame.
    void queueTapOn(Object* o) {
        ASSERT_NE(o, nullptr);
        Vec3 p = o->worldPosition();
        Vec2 s = Camera::main()->worldToScreen(p.x, p.y, kScreenW, kScreenH);
        world->queueTap(s.x, s.y);
    }
    void tap(Object* o) {
        queueTapOn(o);
        world->frame();
    }
    void tapCell(int n) { tap(gm()->Boxes[n].get()); }
    Object* gameObj(const std::string& path) const { return gm()->object().findChild(path); }

    void run(double s) { world->runFor(s); }

    // Board from eight rows of "." (empty), "W" (player), "B" (computer).
    void setBoard(const std::vector<std::string>& rows) {
        for (int n = 0; n < 64; ++n) {
            char ch = rows[n / 8][n % 8];
            BoxMng* b = cell(n);
            b->Stone = ch == 'W' ? 1 : ch == 'B' ? 2 : 0;
            b->showStone();
            b->myCol->enabled = false;
            b->object().transform.localScale = {1, 1, 1};
        }
    }
    std::string board() const {
        std::string s;
        for (int n = 0; n < 64; ++n) {
            int st = cell(n)->Stone;
            s += st == 1 ? 'W' : st == 2 ? 'B' : '.';
            if (n % 8 == 7 && n != 63) s += '/';
        }
        return s;
    }
    std::array<int, 2> countStones() const {
        std::array<int, 2> c{0, 0};
        for (int n = 0; n < 64; ++n) {
            if (cell(n)->Stone == 1) ++c[0];
            if (cell(n)->Stone == 2) ++c[1];
        }
        return c;
    }
    std::vector<int> tappable() const {
        std::vector<int> v;
        for (int n = 0; n < 64; ++n)
            if (cell(n)->myCol->enabled) v.push_back(n);
        return v;
    }
    // Runs a scan for `side` as Init does after the other side's move.
    void scanFor(bool player) {
        GmMng::turn = !player;
        gm()->Init();
    }
    int resultScreens() const {
        int n = 0;
        for (auto& r : world->roots())
            if (r->name() == "ResultScene" && r->activeSelf() && !r->destroyPending()) ++n;
        return n;
    }
    bool routineLive(const std::string& name) const {
        for (auto& r : world->liveRoutineNames())
            if (r.size() >= name.size() + 2 && r.compare(r.size() - name.size() - 2, std::string::npos, ": " + name) == 0)
                return true;
        return false;
    }
};

}  // namespace tr::test
