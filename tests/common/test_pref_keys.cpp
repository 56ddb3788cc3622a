// The preference keys: what an absent key reads as, and the defaults written at start-up.
#include <gtest/gtest.h>

#include "common/PrefKeys.h"
#include "platform/Prefs.h"
#include "platform/Services.h"

namespace tr {
namespace {

// Gives each test its own preference store, reached through the global services.
struct PrefWorld {
    PrefStore store;
    Services s;
    PrefWorld() {
        s.prefs = &store;
        setServices(&s);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while the services
    // and store still exist.
    ~PrefWorld() { setServices(nullptr); }
};

TEST(PrefKeys, AbsentReadsTheDefaultAndWriteDefaultKeepsAStoredValue) {
    PrefWorld w;
    const struct {
        const IntPref& pref;
        int fallback;
    } cases[] = {{pref::setStageLv, 1},   {pref::setSaveMode, 1},      {pref::setPutMode, 1},
                 {pref::setOpenMode, 1},  {pref::setBgmFlag, 0},       {pref::recReviewCnt, 1},
                 {pref::recReviewPlayCnt, 5}, {pref::setReviewCnt, 0}, {pref::recAttCnt, 0}};
    for (const auto& c : cases) {
        EXPECT_FALSE(c.pref.stored()) << c.pref.key;
        EXPECT_EQ(c.pref.get(), c.fallback) << c.pref.key;
        c.pref.writeDefault();
        // Read straight from the store with -1, which is no key's default, so a default that was
        // not written would show.
        EXPECT_EQ(w.store.getInt(c.pref.key, -1), c.fallback) << c.pref.key;
        // 7 differs from every fallback in the table, so a second writeDefault that overwrote it
        // would be noticed.
        c.pref.set(7);
        c.pref.writeDefault();
        EXPECT_EQ(c.pref.get(), 7) << c.pref.key << ": a stored value stays";
    }
    EXPECT_EQ(pref::recAttExtend.get(), "False");
}

TEST(PrefKeys, StageRecordsByNumber) {
    PrefWorld w;
    EXPECT_EQ(pref::recOpenPoint(15).key, "recOpenPoint15");
    EXPECT_EQ(pref::recOpenCnt(0).key, "recOpenCnt0");
    pref::recOpenPoint(3).writeDefault();
    const std::string zeros = w.store.getString("recOpenPoint3");
    // One digit for each of 64 squares and 63 commas between them, 127 characters with no trailing
    // comma.
    EXPECT_EQ(zeros.size(), 64u * 2 - 1);
    EXPECT_EQ(zeros.find_first_not_of("0,"), std::string::npos);
    EXPECT_EQ(zeros.substr(0, 4), "0,0,");
}

}  // namespace
}  // namespace tr
