#include "service/Halvern.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <optional>

#include "platform/Prefs.h"
#include "progress/DataMng.h"
#include "screens/LoadMng.h"
#include "screens/UiMng.h"
#include "service/HVWebViewMng.h"

namespace tr {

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

std::string withoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::string serviceBase() { return withoutTrailingSlash(services().config.serviceUrl); }

int localHourNow() {
    const auto& d = services().device;
    if (d.localHour) return d.localHour();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

int utcHourNow() {
    const auto& d = services().device;
    if (d.utcHour) return d.utcHour();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_hour;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "true" / "false" in any letter case; none for anything else.
std::optional<bool> readFlag(const Json& row, const char* key) {
    auto v = stringAt(row, key);
    if (!v) return std::nullopt;
    std::string l = lower(*v);
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

// A decimal integer of digits only (no sign, no spaces), small enough for an int.
std::optional<int> readNumber(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return parts;
}

// An optional string member: absent reads as empty, another type is a bad reply.
bool optionalString(const Json& row, const std::string& key, std::string& out) {
    const Json* m = member(row, key);
    if (!m) {
        out.clear();
        return true;
    }
    if (!m->is_string()) return false;
    out = m->get<std::string>();
    return true;
}

bool isCountryCode(const std::string& body) {
    return body.size() == 2 && std::isalpha(static_cast<unsigned char>(body[0])) &&
           std::isalpha(static_cast<unsigned char>(body[1]));
}

void setActive(const ObjRef& o, bool on) {
    if (o) o->setActive(on);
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
    return s.device.platform == Platform::IPhone && s.tracking && s.tracking->trackingStatus() != -1;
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
    if (PrefStore* p = services().prefs) {
        if (!p->hasKey("recReviewCnt")) p->setInt("recReviewCnt", 1);
        if (!p->hasKey("recReviewPlayCnt")) p->setInt("recReviewPlayCnt", RequirePlayCount);
    }
}

bool Halvern::japanese() const { return services().device.language.rfind("ja", 0) == 0; }

double Halvern::requestTimeOut() const { return timeOutOverride > 0 ? timeOutOverride : timeOut; }

// --- the check sequence ------------------------------------------------------------------

void Halvern::Init() {
    NonNetworkFlag = false;
    if (canvas)
        if (auto* scaler = canvas->getComponent<CanvasScaler>())
            scaler->referenceResolution = Vec2{static_cast<float>(UiMng::targetWidth), 960};
    AppID = services().device.appId;
    Version = services().device.appVersion;
    startRoutine(CountryCode(), "CountryCode");
}

std::shared_ptr<HttpRequest> Halvern::send(const std::string& mode, const FormFields& fields) {
    const std::string url = serviceBase() + "/appli/AppProperty/mysql_GetData.php";
    if (HttpClient* http = services().http) return http->postForm(url, fields, requestTimeOut());
    auto r = std::make_shared<HttpRequest>("POST", url);
    r->finish(0, "", "No HTTP client for " + mode);
    return r;
}

detail::UntilAwaiter Halvern::done(const std::shared_ptr<HttpRequest>& r) const {
    const double giveUp = world().time() + requestTimeOut() + kWatchdogMargin;
    World* w = &world();
    auto finished = [r, giveUp, w] { return r->isDone() || w->time() >= giveUp; };
    return until(finished);
}

void Halvern::failIfUnfinished(const std::shared_ptr<HttpRequest>& r) {
    if (!r->isDone()) r->finish(0, "", "Timeout was reached");
}

Routine Halvern::CountryCode() {
    std::shared_ptr<HttpRequest> r;
    if (HttpClient* http = services().http) {
        r = http->get(serviceBase() + "/appli/ipcheck_v2.php", requestTimeOut());
        co_await done(r);
        failIfUnfinished(r);
    }
    // Whatever the status, a bare two-letter body is the answer; anything else means
    // the device clock decides.
    const std::string body = r ? r->text() : "";
    if (isCountryCode(body)) {
        DataMng::Area = body;
        logLine("country_code: " + body);
    } else {
        const int d = localHourNow() - utcHourNow();
        if (d == 9 || d == -15) DataMng::Area = "JP";
        logLine("LanguageSetting: " + DataMng::Area);
    }
    startRoutine(GetCommonInfo(), "GetCommonInfo");
}

bool Halvern::readCommonInfo(const std::string& body, DeviceEntries& out) {
    auto j = parseJson(body);
    if (!j || !j->is_array()) return false;
    for (const Json& e : *j) {
        if (!e.is_object()) return false;
        auto kind = stringAt(e, "Kind");
        if (!kind) return false;
        if (*kind != "iPadModel" && *kind != "iPhoneSize") continue;
        auto data = stringAt(e, "Data");
        if (!data) return false;
        if (*kind == "iPadModel") {
            out.iPadModels.push_back(*data);
        } else {
            auto parts = split(*data, ',');
            if (parts.size() != 2) return false;
            auto w = readNumber(parts[0]), h = readNumber(parts[1]);
            if (!w || !h) return false;
            out.iPhoneSizes.push_back(Vec2{static_cast<float>(*w), static_cast<float>(*h)});
        }
    }
    return true;
}

Routine Halvern::GetCommonInfo() {
    auto r = send("CommonInfo", {{"Mode", "CommonInfo"}});
    co_await done(r);
    failIfUnfinished(r);
    const std::string& body = r->text();
    DeviceEntries entries;
    if (!r->ok()) {
        logLine(r->error());
        NonNetworkFlag = true;
    } else if (body.empty() || body.find("Error") != std::string::npos || !readCommonInfo(body, entries)) {
        // A reply of another shape counts as a failed request too.
        logLine("Failed: " + body);
        NonNetworkFlag = true;
    } else {
        for (const auto& model : entries.iPadModels) {
            if (std::find(iPadModelList.begin(), iPadModelList.end(), model) != iPadModelList.end()) continue;
            iPadModelList.push_back(model);
            logLine(model);
        }
        for (const Vec2& size : entries.iPhoneSizes) {
            bool known = std::any_of(iPhoneList.begin(), iPhoneList.end(),
                                     [&](const Vec2& s) { return s.x == size.x && s.y == size.y; });
            if (!known) iPhoneList.push_back(size);
        }
    }
    if (UiMng::mng) world().sendMessage(&UiMng::mng->object(), "UIControl");
    startRoutine(GetProperty(), "GetProperty");
}

bool Halvern::compareVersions(const std::string& installed, const std::string& server, bool& update) {
    update = false;
    auto mine = split(installed, '.');
    auto theirs = split(server, '.');
    if (theirs.size() < mine.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        auto s = readNumber(theirs[i]);
        if (!s) return false;
        // Our own version text is not the server's to break: a part we can't read ends
        // the comparison with no update.
        auto m = readNumber(mine[i]);
        if (!m) return true;
        if (*m < *s) {
            update = true;
            return true;
        }
        if (*m > *s) return true;
    }
    return true;
}

Routine Halvern::GetProperty() {
    auto r = send("Property", {{"Mode", "Property"}, {"Bundle", Bundle}});
    co_await done(r);
    failIfUnfinished(r);
    const std::string& body = r->text();

    // The rows are read into copies first, so that a bad reply changes nothing.
    bool maintenance = MaintenanceFlag;
    std::string appId = AppID, version = Version, reviewVer = ReviewVer;
    bool update = false;
    auto readRows = [&]() -> bool {
        auto j = parseJson(body);
        if (!j || !j->is_array()) return false;
        for (const Json& row : *j) {
            if (!row.is_object()) return false;
            auto bundle = stringAt(row, "Bundle");
            auto flag = readFlag(row, "Maintenance");
            if (!bundle || !flag) return false;
            if (*bundle == "All") {
                maintenance = *flag;
                continue;
            }
            if (!optionalString(row, OS + "ID", appId) || !optionalString(row, OS + "Ver", version) ||
                !optionalString(row, "ReviewVer", reviewVer))
                return false;
            if (!maintenance) maintenance = *flag;
        }
        const std::string& installed = services().device.appVersion;
        return installed == version || compareVersions(installed, version, update);
    };

    if (!r->ok()) {
        logLine(r->error());
        NonNetworkFlag = true;
    } else if (body.empty() || body.find("Error") != std::string::npos || !readRows()) {
        logLine("Failed: " + body);
        NonNetworkFlag = true;
    } else {
        MaintenanceFlag = maintenance;
        AppID = appId;
        Version = version;
        ReviewVer = reviewVer;
        if (update) UpdateFlag = true;
    }
    startRoutine(GetNortification(), "GetNortification");
}

Routine Halvern::GetNortification() {
    auto r = send("Nortification", {{"Mode", "Nortification"}, {"OS", OS}, {"Bundle", Bundle}});
    co_await done(r);
    failIfUnfinished(r);
    const std::string& body = r->text();

    struct Notice {
        std::string text;
        bool hasLink = false;
        std::string link;
    };
    std::vector<Notice> notices;
    const bool ja = japanese();
    auto readNotices = [&](const Json& list) -> bool {
        if (!list.is_array()) return false;
        for (const Json& n : list) {
            if (!n.is_object()) return false;
            auto text = stringAt(n, ja ? "DiscriptJP" : "DiscriptEN");
            if (!text) return false;
            Notice notice;
            notice.text = *text;
            if (const Json* link = member(n, "LinkURL"); link && !link->is_null()) {
                if (!link->is_string()) return false;
                notice.hasLink = true;
                notice.link = link->get<std::string>();
            }
            notices.push_back(std::move(notice));
        }
        return true;
    };

    if (!r->ok()) {
        logLine(r->error());
        NonNetworkFlag = true;
    } else if (body.find("Error") != std::string::npos) {
        logLine("Failed: " + body);
        NonNetworkFlag = true;
    } else if (auto j = parseJson(body); j && j->is_null()) {
        // "null" (also with white space around it): no news.
        logLine("Notification is " + body);
    } else if (!j || !readNotices(*j)) {
        logLine("Failed: " + body);
        NonNetworkFlag = true;
    } else {
        NewsFlag = true;
        for (const Notice& n : notices) {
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
    if (LoadMng::mng) world().sendMessage(&LoadMng::mng->object(), "Init");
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
    UrlOpener* opener = services().opener;
    if (type == "Retry") Init();
    if (type == "Twitter" && opener) opener->open(services().config.socialUrl);
    // The identifier comes from the server: encoded, it can only ever be the query value.
    if (type == "Store" && opener) opener->open(services().config.storeUrl + urlEncode(AppID));
    if (type == "Check" && opener) opener->open(LinkURL);
    if (type == "Close") {
        OnClose();
        // Closing the news is the end of the start-up checks: release the title screen.
        ProcessContinue();
    }
    if (type == "Allow") OnClose();
    if (type == "While") {
        if (PrefStore* p = services().prefs) p->setString("recAttExtend", "True");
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
    PrefStore* p = services().prefs;
    if (!p) return;
    const bool extended = lower(p->getString("recAttExtend", "False")) == "true";
    const int count = p->getInt("recAttCnt", 0);
    const bool due = (!extended && count >= AttDefCheckCount) || (extended && count >= AttMaxCheckCount);
    if (due) {
        p->setString("recAttExtend", "False");
        if (canvas) canvas->enabled = true;
        setActive(AlertObj, true);
        setActive(AlertAtt, true);
        p->setInt("recAttCnt", 1);
    } else {
        p->setInt("recAttCnt", count + 1);
    }
}

void Halvern::RequestReview() {
    PrefStore* p = services().prefs;
    if (!p) return;
    const int n = p->getInt("recReviewPlayCnt", RequirePlayCount);
    // A count at or below 1 is due; counting on below 1 would never come round again.
    if (n > 1) {
        p->setInt("recReviewPlayCnt", n - 1);
        return;
    }
    if (services().device.platform == Platform::Android) startRoutine(RequestReviewAndroid(0), "RequestReviewAndroid");
}

Routine Halvern::RequestReviewAndroid(int cnt) {
    TrackingAndReview* review = services().tracking;
    if (!review) co_return;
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
    PrefStore* p = services().prefs;
    if (!p) co_return;
    const long long k = static_cast<long long>(p->getInt("setReviewCnt", 0)) + 1;
    const long long next = std::min<long long>(k * k * RequirePlayCount, INT_MAX);
    p->setInt("recReviewPlayCnt", static_cast<int>(next));
    p->setInt("setReviewCnt", static_cast<int>(std::min<long long>(k, INT_MAX)));
}

}  // namespace tr
