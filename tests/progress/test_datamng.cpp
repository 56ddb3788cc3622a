// Loading the stored progress of every stage at start-up, and the setting defaults.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "progress/DataMng.h"

namespace tr {
namespace {

std::string record(const std::vector<int>& flags) {
    std::string s;
    for (size_t i = 0; i < flags.size(); ++i) s += (i ? "," : "") + std::to_string(flags[i]);
    return s;
}
const std::string kZeros = record(std::vector<int>(64, 0));

struct BootData {
    PrefStore prefs;
    Services svc;
    LogCapture log;
    std::unique_ptr<World> world;
    Object* obj = nullptr;

    BootData() { svc.prefs = &prefs; }
    ~BootData() {
        world.reset();
        setServices(nullptr);
    }
    void boot() {
        setServices(&svc);
        DataMng::openPoint.assign(16, std::vector<int>(64, 7));  // stale values must not survive
        world = std::make_unique<World>();
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        obj = world->instantiate("scenes/BootData");
    }
};

TEST(DataMngLoad, EmptyStoreGetsEveryDefault) {
    BootData d;
    d.boot();
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(d.prefs.getInt("recOpenCnt" + std::to_string(n), -1), 0);
        EXPECT_EQ(d.prefs.getString("recOpenPoint" + std::to_string(n)), kZeros);
        EXPECT_EQ(DataMng::openPoint[n], std::vector<int>(64, 0));
    }
    EXPECT_EQ(kZeros.size(), 127u);
    for (const char* k : {"setStageLv", "setSaveMode", "setPutMode", "setOpenMode"}) EXPECT_EQ(d.prefs.getInt(k, -1), 1) << k;
    EXPECT_FALSE(d.prefs.hasKey("recOpenCnt16"));
    EXPECT_FALSE(d.prefs.hasKey("recOpenPoint16"));
    EXPECT_EQ(DataMng::openPoint.size(), 16u);
}

TEST(DataMngLoad, PublishesItselfAndTheMusic) {
    BootData d;
    d.boot();
    EXPECT_EQ(DataMng::mng.get(), d.obj->getComponent<DataMng>());
    EXPECT_EQ(DataMng::mainBgmObj.get(), d.obj);
    ASSERT_TRUE(DataMng::mainBgm);
    EXPECT_EQ(DataMng::mainBgm->clip->name, "sound/bgm");
    EXPECT_TRUE(DataMng::mainBgm->loop);
}

TEST(DataMngLoad, ExistingKeysKeepTheirValues) {
    BootData d;
    std::vector<int> flags(64, 0);
    flags[0] = flags[9] = flags[63] = 1;
    d.prefs.setString("recOpenPoint3", record(flags));
    d.prefs.setInt("recOpenCnt3", 3);
    d.prefs.setInt("recOpenCnt5", 64);
    d.prefs.setInt("setPutMode", 0);
    d.prefs.setInt("setStageLv", 2);
    // A longer record: its first 64 values count.
    std::vector<int> longer(70, 1);
    longer[0] = 0;
    d.prefs.setString("recOpenPoint7", record(longer));
    d.prefs.setInt("recOpenCnt7", 63);
    // Stage numbers past the last stage are not ours.
    d.prefs.setString("recOpenPoint16", "garbage");
    d.prefs.setInt("recOpenCnt16", 99);
    d.boot();

    EXPECT_EQ(DataMng::openPoint[3], flags);
    EXPECT_EQ(d.prefs.getInt("recOpenCnt3"), 3);
    EXPECT_EQ(d.prefs.getInt("recOpenCnt5"), 64);
    EXPECT_EQ(d.prefs.getString("recOpenPoint5"), kZeros) << "the missing record of stage 5 was written";
    EXPECT_EQ(d.prefs.getInt("setPutMode", -1), 0);
    EXPECT_EQ(d.prefs.getInt("setStageLv", -1), 2);
    EXPECT_EQ(d.prefs.getInt("setOpenMode", -1), 1);
    EXPECT_EQ(DataMng::openPoint[7], std::vector<int>(longer.begin(), longer.begin() + 64));
    EXPECT_EQ(d.prefs.getString("recOpenPoint7"), record(longer)) << "a readable record is never rewritten";
    EXPECT_EQ(d.prefs.getString("recOpenPoint16"), "garbage");
    EXPECT_EQ(d.prefs.getInt("recOpenCnt16"), 99);
}

// A record that is not 64 integers counts as all covered, and its count goes back to 0
// with it so that the count still matches the flags.
TEST(DataMngLoad, UnreadableRecordsStartOver) {
    const std::string cases[] = {
        record(std::vector<int>(63, 1)),           // too few values
        record(std::vector<int>(64, 1)) + ",",     // fine: the 65th piece is ignored
        "1,1,x" + kZeros.substr(5),                // not a number
        "1,,1" + kZeros.substr(4),                 // an empty piece
        " 1" + kZeros.substr(1),                   // nothing is trimmed
        "",                                        // empty text
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        BootData d;
        d.prefs.setString("recOpenPoint2", cases[i]);
        d.prefs.setInt("recOpenCnt2", 40);
        d.prefs.setString("recOpenPoint4", record(std::vector<int>(64, 1)));
        d.prefs.setInt("recOpenCnt4", 64);
        d.boot();
        if (i == 1) {
            EXPECT_EQ(DataMng::openPoint[2], std::vector<int>(64, 1));
            EXPECT_EQ(d.prefs.getInt("recOpenCnt2"), 40);
            continue;
        }
        EXPECT_EQ(DataMng::openPoint[2], std::vector<int>(64, 0)) << "case " << i;
        EXPECT_EQ(d.prefs.getString("recOpenPoint2"), kZeros) << "case " << i;
        EXPECT_EQ(d.prefs.getInt("recOpenCnt2", -1), 0) << "case " << i;
        EXPECT_EQ(d.log.lines.size(), 1u) << "case " << i;
        EXPECT_EQ(DataMng::openPoint[4], std::vector<int>(64, 1)) << "other stages untouched, case " << i;
        EXPECT_EQ(d.prefs.getInt("recOpenCnt4"), 64);
    }
}

}  // namespace
}  // namespace tr
