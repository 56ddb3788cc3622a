/*
 * Sets up the device identifier and reports the start of the app, then watches for the back key
 * and removes the cached screenshots at quit. Awake either reuses the stored identifier or has
 * makeUUIDmock create one; both paths end in a single Analytics call. The identifier is shared
 * through the static UUID.
 */
#include "screens/CmnMng.h"

#include "common/ClassStatics.h"
#include "common/PrefKeys.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "screens/Functions.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
CompRef<CmnMng> CmnMng::mng = classStatic(CmnMng::mng, {});
std::string CmnMng::UUID = classStatic(CmnMng::UUID, {});
bool CmnMng::processFlag = classStatic(CmnMng::processFlag, false);

TR_COMPONENT(CmnMng) {
    c.method("makeUUIDmock", &CmnMng::makeUUIDmock);
    c.method("Analytics", &CmnMng::Analytics);
}

// Platforms other than Android and iPhone count as "PC"; version 1.2 on an iPhone gives
// "タンブルリバーシ_iOS_1.2".
std::string CmnMng::analyticsAppName(Platform platform, const std::string& version) {
    const char* word = platform == Platform::Android ? "And" : platform == Platform::IPhone ? "iOS" : "PC";
    return std::string("タンブルリバーシ_") + word + "_" + version;
}

void CmnMng::Awake() {
    if (pref::setUUIDmock.stored()) {
        UUID = pref::setUUIDmock.get();
        Analytics();
    } else {
        makeUUIDmock();
    }
    pref::setBgmFlag.writeDefault();
}

// The instance enabled last is the one reached through mng.
void CmnMng::OnEnable() { mng = this; }

void CmnMng::makeUUIDmock() {
    // makeUUID returns nothing and leaves its result in UUID, so it has to run before the value is
    // stored.
    Functions::makeUUID();
    pref::setUUIDmock.set(UUID);
    // Written at once: the identifier must survive even a crash in the first frame.
    services().prefs->save();
    Analytics();
}

void CmnMng::Analytics() {
    ::tr::Analytics& client = *services().analytics;
    const std::string& version = services().device.appVersion;
    const std::string name = analyticsAppName(services().device.platform, version);
    client.startVisit(name, version);
    // The view belongs to the visit opened above, so it is sent before endVisit.
    client.screenView(name + " | StartUp");
    client.endVisit();
}

void CmnMng::Update() {
    // Android's back key leaves the app from any screen.
    if (services().device.platform == Platform::Android && world().backKeyPressed()) {
        services().quitRequested = true;
        world().quit();
    }
}

void CmnMng::OnApplicationQuit() {
    const std::string& cache = services().device.cacheDir;
    // Without a cache folder the joined paths would not point into one, so nothing is removed.
    if (cache.empty()) return;
    removeFile(joinPath(cache, "screenshotR.png"));
    removeFile(joinPath(cache, "screenshotC.png"));
}

}  // namespace tr
