// Loading the stored progress of every stage at start-up, and the setting defaults.
#include <gtest/gtest.h>

#include "common/DataMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace tr {
namespace {

// Builds the stored text form, comma separated with none at the end. With one-digit flags, cell k
// sits at character 2k, which the damaged texts further down rely on when they cut and splice.
std::string record(const std::vector<int>& flags) {
    std::string s;
    for (size_t i = 0; i < flags.size(); ++i) s += (i ? "," : "") + std::to_string(flags[i]);
    return s;
}
const std::string kZeros = record(std::vector<int>(64, 0));

// Holds one start-up with its own preference store. A test writes its stored values into prefs
// first and then calls boot(), since the loading happens while the scene is instantiated.
struct BootData {
    PrefStore prefs;
    Services svc;
    LogCapture log;
    std::unique_ptr<World> world;
    // Owned by the world, so it is valid only while the world lives.
    Object* obj = nullptr;

    BootData() { svc.prefs = &prefs; }
    // The world goes first, while the services are still installed. The global pointer is then
    // cleared before svc and prefs are destroyed, so it never outlives what it points to.
    ~BootData() {
        world.reset();
        setServices(nullptr);
    }
    void boot() {
        // The services must be in place before the scene is created, because its loading reads and
        // writes the store through them.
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
        // The fallback of -1 tells a stored 0 from a key that was never written.
        EXPECT_EQ(d.prefs.getInt("recOpenCnt" + std::to_string(n), -1), 0);
        EXPECT_EQ(d.prefs.getString("recOpenPoint" + std::to_string(n)), kZeros);
        EXPECT_EQ(DataMng::openPoint[n], std::vector<int>(64, 0));
    }
    // 64 digits and 63 commas make 127 characters.
    EXPECT_EQ(kZeros.size(), 127u);
    for (const char* k : {"setStageLv", "setSaveMode", "setPutMode", "setOpenMode"}) EXPECT_EQ(d.prefs.getInt(k, -1), 1) << k;
    // Stages run from 0 to 15, so a key numbered 16 would mean the loop ran one too far.
    EXPECT_FALSE(d.prefs.hasKey("recOpenCnt16"));
    EXPECT_FALSE(d.prefs.hasKey("recOpenPoint16"));
    EXPECT_EQ(DataMng::openPoint.size(), 16u);
}

TEST(DataMngLoad, PublishesItselfAndTheMusic) {
    BootData d;
    d.boot();
    // The static references must point at the component and object of this very scene, not at
    // leftovers from an earlier test.
    EXPECT_EQ(DataMng::mng.get(), d.obj->getComponent<DataMng>());
    EXPECT_EQ(DataMng::mainBgmObj.get(), d.obj);
    ASSERT_TRUE(DataMng::mainBgm);
    EXPECT_EQ(DataMng::mainBgm->clip->name, "sound/bgm");
    EXPECT_TRUE(DataMng::mainBgm->loop);
}

TEST(DataMngLoad, ExistingKeysKeepTheirValues) {
    BootData d;
    std::vector<int> flags(64, 0);
    // The first cell, one in the second row and the last cell, so a shift or a short read would
    // show.
    flags[0] = flags[9] = flags[63] = 1;
    d.prefs.setString("recOpenPoint3", record(flags));
    d.prefs.setInt("recOpenCnt3", 3);
    // Stage 5 gets a count but no record: the count must survive while the missing record is
    // filled with zeros, so the two keys are handled separately.
    d.prefs.setInt("recOpenCnt5", 64);
    d.prefs.setInt("setPutMode", 0);
    d.prefs.setInt("setStageLv", 2);
    // A longer record: its first 64 values count.
    std::vector<int> longer(70, 1);
    // Makes the first 64 values differ from the last 64, which are all 1, so reading the wrong end
    // would fail. It also leaves 63 opened, matching the count stored below.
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
    // The one setting key checked here that was not stored still gets its default beside its
    // stored neighbours.
    EXPECT_EQ(d.prefs.getInt("setOpenMode", -1), 1);
    EXPECT_EQ(DataMng::openPoint[7], std::vector<int>(longer.begin(), longer.begin() + 64));
    EXPECT_EQ(d.prefs.getString("recOpenPoint7"), record(longer)) << "a readable record is never rewritten";
    EXPECT_EQ(d.prefs.getString("recOpenPoint16"), "garbage");
    EXPECT_EQ(d.prefs.getInt("recOpenCnt16"), 99);
}

// A damaged record is read as far as it goes and never written over at start-up: pieces
// that read as 1 stay opened, anything unreadable counts as covered, and the count is
// left as it was. One line names the damaged key.
TEST(DataMngLoad, DamagedRecordsKeepWhatTheyStillShow) {
    // What a record of 63 ones should load as: the absent last cell counts as covered.
    std::vector<int> sixtyThree(64, 1);
    sixtyThree[63] = 0;
    // Takes the flags by value, so the shared all-ones list stays unchanged between cases.
    auto with = [](std::vector<int> flags, int cell, int v) {
        flags[cell] = v;
        return flags;
    };
    const std::vector<int> ones(64, 1), zeros(64, 0);
    // The splices replace whole pieces: "1,1,x" fills characters 0 to 4, so the rest resumes at
    // the comma at 5 and only cell 2 is bad. The first 125 characters hold 63 pieces, which puts
    // the trailing space on cell 62. Stray spaces still read as 1 but mark the record damaged,
    // while anything after the 64th piece does not.
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> loaded;
        bool damaged;
    } cases[] = {
        {"63 pieces", record(std::vector<int>(63, 1)), sixtyThree, true},
        {"a 65th piece is ignored", record(ones) + ",", ones, false},
        {"a piece that is not a number", "1,1,x" + record(ones).substr(5), with(ones, 2, 0), true},
        {"an empty piece", "1,," + record(ones).substr(4), with(ones, 1, 0), true},
        {"a stray space", " 1" + record(ones).substr(1), ones, true},
        {"a space after a piece", record(ones).substr(0, 125) + " ,1", ones, true},
        {"a value other than 0 or 1", "2" + record(ones).substr(1), with(ones, 0, 0), true},
        {"a sign", "+1," + record(ones).substr(2), with(ones, 0, 0), true},
        {"a piece too large for a number", "99999999999" + record(ones).substr(1), with(ones, 0, 0), true},
        {"empty text", "", zeros, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store and log for each case, so the line count below belongs to this start-up
        // alone.
        BootData d;
        d.prefs.setString("recOpenPoint2", c.text);
        // Kept at 63 even where the loaded cells add up to something else, since the count is not
        // recomputed from the record.
        d.prefs.setInt("recOpenCnt2", 63);
        // An intact neighbour, to show that damage in one stage does not spill into another.
        d.prefs.setString("recOpenPoint4", record(ones));
        d.prefs.setInt("recOpenCnt4", 64);
        d.boot();
        EXPECT_EQ(DataMng::openPoint[2], c.loaded);
        EXPECT_EQ(d.prefs.getString("recOpenPoint2"), c.text) << "the record is not written over";
        EXPECT_EQ(d.prefs.getInt("recOpenCnt2", -1), 63) << "the count is not written over";
        // The count covers the whole start-up, so the other stages' missing records must be filled
        // in without a log line. A mismatch stops the test before lines[0] is read.
        ASSERT_EQ(d.log.lines.size(), c.damaged ? 1u : 0u);
        if (c.damaged) {
            EXPECT_NE(d.log.lines[0].find("recOpenPoint2"), std::string::npos) << d.log.lines[0];
        }
        EXPECT_EQ(DataMng::openPoint[4], ones) << "other stages untouched";
        EXPECT_EQ(d.prefs.getInt("recOpenCnt4"), 64);
    }
}

// Counts are read within 0..64, whatever the store holds.
TEST(DataMngLoad, CountsAreReadWithinTheirBounds) {
    BootData d;
    // The last value is the smallest 32-bit int, written as a subtraction because 2147483648
    // itself does not fit an int.
    const int stored[] = {0, 9, 64, 65, 2147483647, -1, -2147483647 - 1};
    // Expected results by position: 65 and the largest int come down to 64, and both negatives
    // come up to 0.
    const int read[] = {0, 9, 64, 64, 64, 0, 0};
    for (int n = 0; n < 7; ++n) d.prefs.setInt("recOpenCnt" + std::to_string(n), stored[n]);
    d.boot();
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(DataMng::OpenCnt(n), read[n]) << stored[n];
        // The limit is applied to the returned value only; the stored number stays out of range
        // even after start-up and a read.
        EXPECT_EQ(d.prefs.getInt("recOpenCnt" + std::to_string(n)), stored[n]) << "reading changes nothing";
    }
}

}  // namespace
}  // namespace tr
