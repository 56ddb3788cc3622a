#include "service/Halvern.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <unordered_set>

#include "common/ClassStatics.h"
#include "common/DataMng.h"
#include "common/Helpers.h"
#include "common/Links.h"
#include "common/PrefKeys.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "screens/LoadMng.h"
#include "screens/UiMng.h"
#include "service/HalvernReplies.h"
#include "service/HVWebViewMng.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
CompRef<Halvern> Halvern::mng = classStatic(Halvern::mng, {});
CompRef<HVWebViewMng> Halvern::webviewMng = classStatic(Halvern::webviewMng, {});
std::vector<std::string> Halvern::iPadModelList = classStatic(Halvern::iPadModelList, {"iPad8", "iPad13", "iPad14"});
std::vector<Vec2> Halvern::iPhoneList = classStatic(Halvern::iPhoneList, {{1125, 2436}, {828, 1792}, {1242, 2688}, {1080, 2340}, {1170, 2532}, {1284, 2778}, {1080, 2338}});
std::string Halvern::AppID = classStatic(Halvern::AppID, {});
std::string Halvern::Version = classStatic(Halvern::Version, {});
std::string Halvern::ReviewVer = classStatic(Halvern::ReviewVer, "0.0.0");
bool Halvern::MaintenanceFlag = classStatic(Halvern::MaintenanceFlag, false);
double Halvern::timeOutOverride = classStatic(Halvern::timeOutOverride, 0);

TR_COMPONENT(Halvern) {
    c.field("Bundle", &Halvern::Bundle);
    c.field("Path", &Halvern::Path);
    c.field("canvas", &Halvern::canvas);
    c.field("boxCollider", &Halvern::boxCollider);
    c.field("BackgroundObj", &Halvern::BackgroundObj);
    c.field("WebViewObj", &Halvern::WebViewObj);
    c.field("timeOut", &Halvern::timeOut);
    c.field("RequirePlayCount", &Halvern::RequirePlayCount);
    c.field("AttDefCheckCount", &Halvern::AttDefCheckCount);
    c.field("AttMaxCheckCount", &Halvern::AttMaxCheckCount);

    c.field("AlertObj", &Halvern::AlertObj);
    c.field("AlertNetwork", &Halvern::AlertNetwork);
    c.field("AlertMaintenance", &Halvern::AlertMaintenance);
    c.field("AlertUpdate", &Halvern::AlertUpdate);
    c.field("AlertNews", &Halvern::AlertNews);
    c.field("AlertAtt", &Halvern::AlertAtt);
    c.field("NetworkIndex", &Halvern::NetworkIndex);
    c.field("NetworkDiscript", &Halvern::NetworkDiscript);
    c.field("NetworkLink", &Halvern::NetworkLink);
    c.field("MaintenanceIndex", &Halvern::MaintenanceIndex);
    c.field("MaintenanceDiscript", &Halvern::MaintenanceDiscript);
    c.field("MaintenanceLink", &Halvern::MaintenanceLink);
    c.field("UpdateIndex", &Halvern::UpdateIndex);
    c.field("UpdateDiscript", &Halvern::UpdateDiscript);
    c.field("UpdateLink", &Halvern::UpdateLink);
    c.field("NewsIndex", &Halvern::NewsIndex);
    c.field("NewsDiscript", &Halvern::NewsDiscript);
    c.field("NewsCheck", &Halvern::NewsCheck);
    c.field("NewsClose", &Halvern::NewsClose);
    c.field("NewsDiscriptObj", &Halvern::NewsDiscriptObj);
    c.field("NewsCheckObj", &Halvern::NewsCheckObj);
    c.field("NewsCloseObj", &Halvern::NewsCloseObj);
    c.field("AttIndex", &Halvern::AttIndex);
    c.field("AttDiscript", &Halvern::AttDiscript);
    c.field("AttAppName", &Halvern::AttAppName);
    c.field("AttCaution", &Halvern::AttCaution);
    c.field("AttAllow", &Halvern::AttAllow);
    c.field("AttExtend", &Halvern::AttExtend);
    c.field("AttNotAllow", &Halvern::AttNotAllow);

    c.method("Init", &Halvern::Init);
    c.method("ProcessContinue", &Halvern::ProcessContinue);
    c.method("ShowAlertModal", &Halvern::ShowAlertModal);
    c.method("TextLocarize", &Halvern::TextLocarize);
    c.method("ButtonControl", &Halvern::ButtonControl);
    c.method("OnClose", &Halvern::OnClose);
    c.method("RequestATT", &Halvern::RequestATT);
    c.method("CheckATT", &Halvern::CheckATT);
    c.method("RequestReview", &Halvern::RequestReview);
    c.routine("CountryCode", &Halvern::CountryCode);
    c.routine("GetCommonInfo", &Halvern::GetCommonInfo);
    c.routine("GetProperty", &Halvern::GetProperty);
    c.routine("GetNortification", &Halvern::GetNortification);
    c.routine("ShowAlert", &Halvern::ShowAlert);
    c.routine("OnCloseEnd", &Halvern::OnCloseEnd);
}

namespace {

// A request the client never finishes is given up this long after its own time-out.
constexpr double kWatchdogMargin = 10;
// Frames the news alert waits for its description box to take the text before it shows
// its controls anyway (an empty notice never makes the box taller).
constexpr int kNewsLayoutFrames = 30;
// New iPad models named in the log, at most; the rest are counted.
constexpr size_t kLoggedModels = 50;

std::string serviceAddress(std::string_view rest) { return joinAddress(services().config.serviceUrl, rest); }

// The device clock's hour, local or UTC, unless the device settings pin it.
int hourNow(bool utc) {
    const auto& d = services().device;
    if (const auto& pinned = utc ? d.utcHour : d.localHour) return pinned();
    return clockNow(utc).tm_hour;
}

void setText(const CompRef<Text>& t, const char* s) {
    if (t) t->text = s;
}

const char* trackingStatusName(int status) {
    switch (status) {
        case 0: return "NotDetermined";
        case 1: return "Restricted";
        case 2: return "Denied";
        case 3: return "Authorized";
        default: return "NotSupported";
    }
}

bool trackingAvailable() {
    const auto& s = services();
    return s.device.platform == Platform::IPhone && s.tracking->trackingStatus() != -1;
}

}  // namespace

// --- set-up ----------------------------------------------------------------------------

void Halvern::OnEnable() {
    mng = this;
    webviewMng = WebViewObj ? WebViewObj->getComponent<HVWebViewMng>() : nullptr;
    // Surviving scene loads needs nothing here: the boot scene lives for the whole run.
    OS = "Android";
    const auto& cfg = services().config;
    if (!cfg.bundle.empty()) Bundle = cfg.bundle;
    if (!cfg.path.empty()) Path = cfg.path;
    if (!japanese()) TextLocarize();
    pref::recReviewCnt.writeDefault();
    if (!pref::recReviewPlayCnt.stored()) pref::recReviewPlayCnt.set(RequirePlayCount);
}

double Halvern::requestTimeOut() const { return timeOutOverride > 0 ? timeOutOverride : timeOut; }

// --- the check sequence ------------------------------------------------------------------

void Halvern::Init() {
    NonNetworkFlag = false;
    if (canvas)
        if (auto* scaler = canvas->getComponent<CanvasScaler>())
            scaler->referenceResolution = Vec2{static_cast<float>(UiMng::targetWidth), 960};
    AppID = services().device.appId;
    Version = services().device.appVersion;
    ++checkRun_;
    startRoutine(CountryCode(), "CountryCode");
}

std::shared_ptr<HttpRequest> Halvern::send(const FormFields& fields) {
    return services().http->postForm(serviceAddress("appli/AppProperty/mysql_GetData.php"), fields, requestTimeOut());
}

detail::UntilAwaiter Halvern::done(const std::shared_ptr<HttpRequest>& r) const {
    const double giveUp = world().time() + requestTimeOut() + kWatchdogMargin;
    World* w = &world();
    auto finished = [r, giveUp, w] { return r->isDone() || w->time() >= giveUp; };
    return until(finished);
}

bool Halvern::failed(const HttpRequest& r, bool readable) {
    if (r.ok() && readable) return false;
    // A reply of another shape counts as a failed request too.
    // The body is the server's: cut short and escaped, it can neither flood the log nor
    // forge lines in it.
    logLine(r.ok() ? "Failed: " + escapeForLog(r.text()) : escapeForLog(r.error()));
    NonNetworkFlag = true;
    return true;
}

void Halvern::failIfUnfinished(const std::shared_ptr<HttpRequest>& r) {
    if (!r->isDone()) r->finish(0, "", "Timeout was reached");
}

Routine Halvern::CountryCode() {
    const int run = checkRun_;
    std::shared_ptr<HttpRequest> r = services().http->get(serviceAddress("appli/ipcheck_v2.php"), requestTimeOut());
    co_await done(r);
    if (run != checkRun_) co_return;
    failIfUnfinished(r);
    // Whatever the status, a bare two-letter body is the answer; anything else means
    // the device clock decides.
    const std::string body = r->text();
    if (replies::isCountryCode(body)) {
        DataMng::Area = body;
        logLine("country_code: " + body);
    } else {
        const int d = hourNow(false) - hourNow(true);
        if (d == 9 || d == -15) DataMng::Area = "JP";
        logLine("LanguageSetting: " + DataMng::Area);
    }
    startRoutine(GetCommonInfo(), "GetCommonInfo");
}

Routine Halvern::GetCommonInfo() {
    const int run = checkRun_;
    auto r = send({{"Mode", "CommonInfo"}});
    co_await done(r);
    if (run != checkRun_) co_return;
    failIfUnfinished(r);
    const auto entries = replies::readCommonInfo(r->text());
    if (!failed(*r, entries.has_value())) {
        // A set beside the list keeps a long list linear; the log names a bounded number.
        std::unordered_set<std::string> known(iPadModelList.begin(), iPadModelList.end());
        size_t added = 0;
        for (const auto& model : entries->iPadModels) {
            if (!known.insert(model).second) continue;
            iPadModelList.push_back(model);
            if (++added <= kLoggedModels) logLine(escapeForLog(model, 80));
        }
        if (added > kLoggedModels) logLine("... and " + std::to_string(added - kLoggedModels) + " more iPad models");
        for (const Vec2& size : entries->iPhoneSizes) {
            bool known = std::any_of(iPhoneList.begin(), iPhoneList.end(),
                                     [&](const Vec2& s) { return s.x == size.x && s.y == size.y; });
            if (!known) iPhoneList.push_back(size);
        }
    }
    if (UiMng::mng) UiMng::mng->UIControl();
    startRoutine(GetProperty(), "GetProperty");
}

Routine Halvern::GetProperty() {
    const int run = checkRun_;
    auto r = send({{"Mode", "Property"}, {"Bundle", Bundle}});
    co_await done(r);
    if (run != checkRun_) co_return;
    failIfUnfinished(r);
    // Read into a copy first, so that a bad reply changes nothing.
    const auto props = replies::readProperties(r->text(), OS, services().device.appVersion,
                                               {MaintenanceFlag, AppID, Version, ReviewVer});
    if (!failed(*r, props.has_value())) {
        MaintenanceFlag = props->maintenance;
        AppID = props->appId;
        Version = props->version;
        ReviewVer = props->reviewVer;
        if (props->update) UpdateFlag = true;
    }
    startRoutine(GetNortification(), "GetNortification");
}

Routine Halvern::GetNortification() {
    const int run = checkRun_;
    auto r = send({{"Mode", "Nortification"}, {"OS", OS}, {"Bundle", Bundle}});
    co_await done(r);
    if (run != checkRun_) co_return;
    failIfUnfinished(r);
    const auto news = replies::readNews(r->text(), japanese());
    if (!failed(*r, news.has_value())) {
        if (news->none) logLine("Notification is " + escapeForLog(r->text()));
        else NewsFlag = true;
        for (const replies::Notice& n : news->notices) {
            if (n.nulsDropped > 0)
                logLine("news: " + std::to_string(n.nulsDropped) + " NUL character(s) left out of the notice text");
            if (NewsDiscript) NewsDiscript->text = n.text;
            if (n.hasLink) {
                NewsLinkFlag = true;
                LinkURL = n.link;
            }
        }
    }

    if (NonNetworkFlag || UpdateFlag || MaintenanceFlag || NewsFlag) {
        startRoutine(ShowAlert(), "ShowAlert");
    } else {
        // A page opened from the title while the checks ran keeps the canvas until its
        // own close control takes it down.
        const bool pageShown = WebViewObj && WebViewObj->activeSelf();
        if (canvas && !pageShown) canvas->enabled = false;
        if (boxCollider) boxCollider->enabled = false;
        // An alert left from an earlier run (the no-network one after a good "Retry")
        // would come back with the canvas the next time a host enables it.
        hideAlerts();
        setActive(AlertObj, false);
        ProcessContinue();
    }
}

void Halvern::ProcessContinue() {
    ++processContinueCount;
    if (LoadMng::mng) LoadMng::mng->Init();
}

// --- alerts ------------------------------------------------------------------------------

void Halvern::hideAlerts() {
    setActive(AlertNetwork, false);
    setActive(AlertUpdate, false);
    setActive(AlertMaintenance, false);
    setActive(AlertNews, false);
    setActive(AlertAtt, false);
}

void Halvern::ShowAlertModal(const std::string& type) {
    if (type == "NonNetwork") NonNetworkFlag = true;
    startRoutine(ShowAlert(), "ShowAlert");
}

Routine Halvern::ShowAlert() {
    // A page opened from the title while the checks ran gives way: the alert blocks.
    if (webviewMng) webviewMng->Dismiss();
    setActive(AlertObj, true);
    if (canvas) canvas->enabled = true;
    // One alert at a time: a retried sequence may end in another alert than the last.
    hideAlerts();
    if (NonNetworkFlag) {
        setActive(AlertNetwork, true);
        co_return;
    }
    if (UpdateFlag) {
        setActive(AlertUpdate, true);
        co_return;
    }
    if (MaintenanceFlag) {
        setActive(AlertMaintenance, true);
        co_return;
    }
    if (!NewsFlag) co_return;

    auto boxHeight = [this]() -> float {
        if (!NewsDiscriptObj) return 0;
        auto* rt = NewsDiscriptObj->getComponent<RectTransform>();
        return rt ? rt->canvasRect().h : 0;
    };
    const float before = boxHeight();
    setActive(NewsCheckObj, false);
    setActive(NewsCloseObj, false);
    setActive(AlertNews, true);
    // The controls wait until the box has grown with the new text, so they land below
    // it; a text that never makes the box taller still gets its controls.
    for (int frames = 0;; ++frames) {
        if (boxHeight() > before || frames >= kNewsLayoutFrames) {
            // Alone, the close control takes the middle; beside the check control, its own place.
            if (auto* rt = NewsCloseObj ? NewsCloseObj->getComponent<RectTransform>() : nullptr) {
                if (!newsCloseXKnown_) newsCloseX_ = rt->anchoredPosition.x, newsCloseXKnown_ = true;
                rt->anchoredPosition.x = NewsLinkFlag ? newsCloseX_ : 0;
            }
            setActive(NewsCheckObj, NewsLinkFlag);
            setActive(NewsCloseObj, true);
            co_return;
        }
        co_await endOfFrame();
    }
}

void Halvern::TextLocarize() {
    setText(NetworkIndex, "No Network Connection");
    setText(NetworkDiscript, "Can't connect to the server.\nPlease check your internet connection and retry.");
    setText(NetworkLink, "Retry");
    setText(MaintenanceIndex, "Maintenance");
    setText(MaintenanceDiscript,
            "We are currently performing maintenance.\nFor maintenance period and details,\nPlease check on our "
            "official Twitter account.");
    setText(MaintenanceLink, "Official Twitter");
    setText(UpdateIndex, "New Version Available");
    setText(UpdateDiscript, "The latest version has been published in the store\nPlease update from the store");
    setText(UpdateLink, "Update Now");
    setText(NewsIndex, "Nortification");
    setText(NewsCheck, "Check More");
    setText(NewsClose, "Close");
    setText(AttIndex, "Tracking is Turned OFF");
    setText(AttDiscript,
            "Not be able to display appropriate Ads because tracking is turned off.\nPlease turn on toggle button and "
            "allow tracking,\nto display appropriate Ads for you. ");
    setText(AttCaution, "* If do not allow, inappropriate Ads may be displayed.");
    setText(AttAllow, "Allow Now");
    setText(AttExtend, "Do Not Display For While");
    setText(AttNotAllow, "Do Not Now");
}

void Halvern::ButtonControl(const std::string& type) {
    UrlOpener& opener = *services().opener;
    if (type == "Retry") Init();
    if (type == "Twitter") opener.open(services().config.socialUrl);
    // The identifier comes from the server: encoded, it can only ever be the query value.
    if (type == "Store") opener.open(services().config.storeUrl + urlEncode(AppID));
    if (type == "Check") opener.open(LinkURL);
    if (type == "Close") {
        OnClose();
        // Closing the news is the end of the start-up checks: release the title screen.
        ProcessContinue();
    }
    if (type == "Allow") OnClose();
    if (type == "While") {
        pref::recAttExtend.set("True");
        OnClose();
    }
    if (type == "NotAllow") OnClose();
}

void Halvern::OnClose() {
    hideAlerts();
    startRoutine(OnCloseEnd(), "OnCloseEnd");
}

Routine Halvern::OnCloseEnd() {
    co_await seconds(0.25);
    setActive(AlertObj, false);
    // A page that a host left open under the alert keeps the canvas it is drawn on.
    if (canvas && !(WebViewObj && WebViewObj->activeSelf())) canvas->enabled = false;
    if (boxCollider) boxCollider->enabled = false;
}

// --- tracking reminder and store review --------------------------------------------------

void Halvern::RequestATT() {
    if (!trackingAvailable()) return;
    services().tracking->requestTracking(
        [](int status) { logLine(std::string("status: ") + trackingStatusName(status)); });
}

void Halvern::CheckATT() {
    if (!trackingAvailable() || services().tracking->trackingStatus() != 2) return;
    const bool extended = lowerAscii(pref::recAttExtend.get()) == "true";
    const int count = pref::recAttCnt.get();
    const bool due = (!extended && count >= AttDefCheckCount) || (extended && count >= AttMaxCheckCount);
    if (due) {
        pref::recAttExtend.set("False");
        if (canvas) canvas->enabled = true;
        setActive(AlertObj, true);
        setActive(AlertAtt, true);
        pref::recAttCnt.set(1);
    } else {
        pref::recAttCnt.set(count + 1);
    }
}

void Halvern::RequestReview() {
    const int n = pref::recReviewPlayCnt.get(RequirePlayCount);
    // A count at or below 1 is due; counting on below 1 would never come round again.
    if (n > 1) {
        pref::recReviewPlayCnt.set(n - 1);
        return;
    }
    if (services().device.platform == Platform::Android) startRoutine(RequestReviewAndroid(0), "RequestReviewAndroid");
}

Routine Halvern::RequestReviewAndroid(int cnt) {
    TrackingAndReview* review = services().tracking;
    struct Outcome {
        bool done = false, ok = false;
        std::string error;
    };
    auto outcome = std::make_shared<Outcome>();
    review->requestReview([outcome](bool ok, std::string error) {
        outcome->done = true;
        outcome->ok = ok;
        outcome->error = std::move(error);
    });
    // Built outside the co_await: GCC 12 destroys a capturing lambda temporary inside a
    // co_await expression twice, which drops the shared state too early.
    std::function<bool()> finished = [outcome] { return outcome->done; };
    co_await until(finished);
    if (!outcome->ok) {
        // Counters stay, so the next call tries again.
        logLine(outcome->error);
        co_return;
    }
    const long long k = static_cast<long long>(pref::setReviewCnt.get()) + 1;
    const long long next = std::min<long long>(k * k * RequirePlayCount, INT_MAX);
    pref::recReviewPlayCnt.set(static_cast<int>(next));
    pref::setReviewCnt.set(static_cast<int>(std::min<long long>(k, INT_MAX)));
}

}  // namespace tr
