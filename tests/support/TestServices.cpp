/*
 * Points one Services record at the fixture's own members and installs its address globally, so
 * fixtures must not overlap: the end of either clears the pointer for both.
 */
#include "support/TestServices.h"

#include "common/ClassStatics.h"

namespace tr::test {

TestServices::TestServices(Store store, const std::string& prefix) : dir(prefix) {
    svc.device.dataDir = dir.folder("data");
    svc.device.cacheDir = dir.folder("cache");
    prefs = store == Store::OnDisk ? std::make_unique<PrefStore>(svc.device.dataDir) : std::make_unique<PrefStore>();
    svc.prefs = prefs.get();
    svc.audio = &audio;
    svc.screenshots = &shots;
    svc.opener = &opener;
    svc.share = &share;
    svc.analytics = &analytics;
    svc.tracking = &tracking;
    svc.webViews = &webViews;
    setServices(&svc);
}

// The body runs before the members are destroyed, so the global pointer never outlives svc.
TestServices::~TestServices() { setServices(nullptr); }

void TestServices::reopenPrefs() {
    prefs = std::make_unique<PrefStore>(svc.device.dataDir);
    // The assignment above destroyed the old store, so the raw pointer must follow.
    svc.prefs = prefs.get();
}

void resetGameStatics() { resetClassStatics(); }

}  // namespace tr::test
