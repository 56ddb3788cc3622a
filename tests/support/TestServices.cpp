#include "support/TestServices.h"

#include "common/DataMng.h"
#include "game/GmMng.h"
#include "progress/CompMng.h"
#include "progress/ResultMng.h"
#include "progress/SlctMng.h"
#include "screens/CmnMng.h"
#include "screens/HowtoMng.h"
#include "screens/LoadMng.h"
#include "screens/UiMng.h"
#include "service/Halvern.h"
#include "service/HVWebViewMng.h"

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

TestServices::~TestServices() { setServices(nullptr); }

void TestServices::reopenPrefs() {
    prefs = std::make_unique<PrefStore>(svc.device.dataDir);
    svc.prefs = prefs.get();
}

void resetGameStatics() {
    GmMng::score = {2, 2};
    GmMng::recOpenBox.fill(0);
    GmMng::stgNo = 0;
    GmMng::turn = true;
    GmMng::pFlag = false;
    GmMng::SelectScene = nullptr;
    GmMng::mng = nullptr;

    DataMng::mng = nullptr;
    DataMng::Area.clear();
    DataMng::mainBgm = nullptr;
    DataMng::mainBgmObj = nullptr;
    DataMng::openPoint.assign(DataMng::stgCnt, std::vector<int>(kCellCount, 0));
    CompMng::No = 0;
    CompMng::click = false;
    ResultMng::GameScene = nullptr;
    SlctMng::pageNo = 0;

    HowtoMng::pageNo = 0;
    LoadMng::mng = nullptr;
    CmnMng::mng = nullptr;
    CmnMng::processFlag = false;
    UiMng::mng = nullptr;
    UiMng::safeArea = false;
    UiMng::addTop = 0;
    UiMng::addBot = 0;

    Halvern::mng = nullptr;
    Halvern::webviewMng = nullptr;
    Halvern::iPadModelList = {"iPad8", "iPad13", "iPad14"};
    Halvern::iPhoneList = {{1125, 2436}, {828, 1792}, {1242, 2688}, {1080, 2340},
                           {1170, 2532}, {1284, 2778}, {1080, 2338}};
    Halvern::AppID.clear();
    Halvern::Version.clear();
    Halvern::ReviewVer = "0.0.0";
    Halvern::MaintenanceFlag = false;
    Halvern::timeOutOverride = 0;
    HVWebViewMng::type.clear();
    HVWebViewMng::title.clear();
    HVWebViewMng::page.clear();
    HVWebViewMng::webView = nullptr;
}

}  // namespace tr::test
