// The service module on its own: a bare world with the module's real template and art,
// headless services, a real HTTP client and a scripted loopback service server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/DataMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/sdl/CurlHttp.h"
#include "platform/Touch.h"
#include "screens/CmnMng.h"
#include "screens/UiMng.h"
#include "service/Halvern.h"
#include "service/HVFitHeight.h"
#include "service/HVWebViewMng.h"
#include "support/AppHarness.h"
#include "support/LoopbackServer.h"
#include "support/TestServices.h"

namespace tr::test {

inline const char* kPropertyOk =
    R"([{"Bundle":"All","Maintenance":"false"},)"
    R"({"Bundle":"com.halvern.tamblereversi","AndroidID":"com.halvern.tamblereversi","AndroidVer":"1.0.0",)"
    R"("ReviewVer":"1.0.0","Maintenance":"false"}])";

// The four replies of the service server, by step: "country", "CommonInfo", "Property",
// "Nortification". Each step answers from its queue; the last entry keeps answering.
class ScriptedService {
public:
    using Reply = LoopbackServer::Response;

    ScriptedService() {
        set("country", "JP");
        set("CommonInfo", "[]");
        set("Property", kPropertyOk);
        set("Nortification", "null");
        server.on("GET", "/appli/ipcheck_v2.php", [this](const LoopbackServer::Request&) { return next("country"); });
        server.on("POST", "/appli/AppProperty/mysql_GetData.php", [this](const LoopbackServer::Request& r) {
            std::string mode;
            for (auto& [k, v] : r.form())
                if (k == "Mode") mode = v;
            return next(mode);
        });
    }

    static Reply body(std::string text, int status = 200, double delay = 0) {
        Reply r;
        r.status = status;
        r.reason = status == 200 ? "OK" : "Error";
        r.body = std::move(text);
        r.delaySeconds = delay;
        return r;
    }
    void set(const std::string& step, std::string text, int status = 200, double delay = 0) {
        set(step, std::vector<Reply>{body(std::move(text), status, delay)});
    }
    void set(const std::string& step, std::vector<Reply> replies) {
        std::lock_guard<std::mutex> l(mutex_);
        replies_[step] = std::deque<Reply>(replies.begin(), replies.end());
    }
    std::string url() const { return server.url(""); }
    std::vector<LoopbackServer::Request> received() const { return server.received(); }
    int maxInFlight() const { return maxInFlight_; }

    LoopbackServer server;

private:
    Reply next(const std::string& step) {
        Reply r;
        {
            std::lock_guard<std::mutex> l(mutex_);
            auto it = replies_.find(step);
            if (it == replies_.end() || it->second.empty()) return body("unknown mode", 404);
            r = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
        }
        // The reply leaves after the handler returns; a short hold makes overlapping
        // requests visible as two in flight.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> l(mutex_);
        --inFlight_;
        return r;
    }
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Reply>> replies_;
    int inFlight_ = 0, maxInFlight_ = 0;
};

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        resetGameStatics();
        setLogToStderr(false);
        curlGlobalInit();
        svc.http = &http;
        svc.device.appId = "com.halvern.tamblereversi";
        svc.device.appVersion = "1.0.0";
        svc.device.language = "ja";
        svc.device.screenWidth = 1080;
        svc.device.screenHeight = 1920;
        // Tokyo by default: the clock test alone would say "JP".
        svc.device.localHour = [this] { return localHour; };
        svc.device.utcHour = [this] { return utcHour; };
        svc.config.bundle = "com.halvern.tamblereversi";
        svc.config.path = "tamblereversi";
        svc.config.serviceUrl = service.url();
        svc.config.siteUrl = "http://site.test";
        svc.config.storeUrl = "https://play.google.com/store/apps/details?id=";
        svc.config.socialUrl = "https://social.test/maker";
        svc.config.defaultWebUrl = "http://default.test/";
        world = std::make_unique<World>();
        world->useVirtualClock(1.0 / 60);
        world->setScreenSize(svc.device.screenWidth, svc.device.screenHeight);
        world->setAssets(std::make_shared<AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
    }
    ~ServiceTest() override {
        world.reset();
        svc.http = nullptr;
        resetGameStatics();
        setLogToStderr(true);
    }

    // The module's part of the boot scene; the checks start with Init, as the screen
    // manager would call it.
    Halvern& boot(bool init = true) {
        root = world->instantiate("scenes/BootService");
        Halvern* h = Halvern::mng.get();
        if (!h) throw std::runtime_error("no Halvern in scenes/BootService");
        if (init) h->Init();
        return *h;
    }

    // One frame, with the network moved on as the app does: a step lasts up to one real
    // step while requests are under way.
    void frame() {
        http.poll();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
        while (http.pending() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            http.poll();
        }
        world->frame();
    }
    void run(double seconds) {
        const double end = world->time() + seconds - 1e-9;
        while (world->time() < end) frame();
    }
    bool runUntil(const std::function<bool()>& pred, double maxSeconds = 70) {
        const double end = world->time() + maxSeconds;
        while (world->time() < end) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }

    Halvern& hv() { return *Halvern::mng; }
    bool active(const ObjRef& o) const { return o && o->activeInHierarchy(); }
    // The sequence has ended: an alert shows, or the title was released.
    bool ended() {
        Halvern& h = hv();
        return h.processContinueCount > 0 || active(h.AlertNetwork) || active(h.AlertUpdate) ||
               active(h.AlertMaintenance) || (active(h.AlertNews) && active(h.NewsCloseObj));
    }
    bool runSequence(double maxSeconds = 70) {
        return runUntil([this] { return ended(); }, maxSeconds);
    }
    // Which alert shows: "network", "update", "maintenance", "news", "att", or "" (none).
    std::string shownAlert() {
        Halvern& h = hv();
        std::vector<std::string> shown;
        if (active(h.AlertNetwork)) shown.push_back("network");
        if (active(h.AlertUpdate)) shown.push_back("update");
        if (active(h.AlertMaintenance)) shown.push_back("maintenance");
        if (active(h.AlertNews)) shown.push_back("news");
        if (active(h.AlertAtt)) shown.push_back("att");
        std::string out;
        for (auto& s : shown) out += (out.empty() ? "" : "+") + s;
        return out;
    }
    // A real tap over the centre of a UI object of the module.
    bool tapUi(const std::string& path) {
        Object* o = root ? root->findChild(path) : nullptr;
        if (!o || !o->activeInHierarchy()) return false;
        auto* rt = o->getComponent<RectTransform>();
        if (!rt) return false;
        Rect r = rt->screenRect();
        world->queueTap(r.x + r.w / 2, r.y + r.h / 2);
        frame();
        return true;
    }

    int localHour = 9, utcHour = 0;
    ScriptedService service;
    TestServices services{TestServices::Store::InMemory, "tr-service-"};
    Services& svc = services.svc;
    PrefStore& prefs = *services.prefs;
    CurlHttpClient http;
    RecordingUrlOpener& opener = services.opener;
    ScriptedTrackingAndReview& tracking = services.tracking;
    RecordingWebViewFactory& webViews = services.webViews;
    LogCapture log;
    std::unique_ptr<World> world;
    ObjRef root;
};

}  // namespace tr::test
