// Replies of the service server: whatever the four replies hold, the reply readers hand
// back a value or none, and the start-up sequence ends, in an alert or in the hand-over
// to the title, and never crashes.
// The input is the four reply bodies (country, common info, property, news) separated by
// 0x01 bytes; a missing piece is an empty body.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "service/Halvern.h"
#include "service/HalvernReplies.h"
#include "support/TestServices.h"

namespace {

// Answers every request at the next poll with the next scripted body.
class ScriptedHttp : public tr::HttpClient {
public:
    std::deque<std::string> bodies;
    std::vector<std::shared_ptr<tr::HttpRequest>> pendingRequests;
    std::shared_ptr<tr::HttpRequest> get(const std::string& url, double) override { return add("GET", url); }
    std::shared_ptr<tr::HttpRequest> postForm(const std::string& url, const tr::FormFields&, double) override {
        return add("POST", url);
    }
    void poll() override {
        auto now = std::move(pendingRequests);
        pendingRequests.clear();
        for (auto& r : now) {
            std::string body = bodies.empty() ? std::string() : bodies.front();
            if (!bodies.empty()) bodies.pop_front();
            r->finish(200, body, "");
        }
    }
    size_t pending() const override { return pendingRequests.size(); }

private:
    std::shared_ptr<tr::HttpRequest> add(const char* method, const std::string& url) {
        auto r = std::make_shared<tr::HttpRequest>(method, url);
        pendingRequests.push_back(r);
        return r;
    }
};

bool active(const tr::ObjRef& o) { return o && o->activeInHierarchy(); }

// The readers on their own: what they accept must hold together.
void readDirectly(const std::deque<std::string>& bodies) {
    namespace replies = tr::replies;
    if (replies::isCountryCode(bodies[0]) && bodies[0].size() != 2) std::abort();
    if (auto info = replies::readCommonInfo(bodies[1]))
        for (const tr::Vec2& s : info->iPhoneSizes)
            if (s.x < 0 || s.y < 0) std::abort();
    for (const char* os : {"Android", "iOS"}) {
        auto p = replies::readProperties(bodies[2], os, "1.0.0", {false, "id", "1.0.0", "0.0.0"});
        bool update = false;
        if (p && p->update && !(replies::compareVersions("1.0.0", p->version, update) && update)) std::abort();
    }
    for (bool ja : {true, false})
        if (auto news = replies::readNews(bodies[3], ja); news && news->none && !news->notices.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (tr::setLogToStderr(false), true);
    (void)quiet;
    ScriptedHttp http;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t sep = input.find('\x01', pos);
        http.bodies.push_back(input.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos));
        pos = sep == std::string::npos ? input.size() : sep + 1;
    }

    readDirectly(http.bodies);

    tr::test::resetGameStatics();
    tr::test::TestServices services(tr::test::TestServices::Store::InMemory, "tr-fuzz-replies-");
    tr::Services& svc = services.svc;
    svc.http = &http;
    svc.device.appId = "com.halvern.tamblereversi";
    svc.device.appVersion = "1.0.0";
    svc.device.localHour = [] { return 9; };
    svc.device.utcHour = [] { return 0; };
    svc.config.bundle = "com.halvern.tamblereversi";
    svc.config.serviceUrl = "http://127.0.0.1:9";
    {
        tr::World world;
        world.useVirtualClock(1.0 / 60);
        world.setAssets(std::make_shared<tr::AssetStore>(std::string(TR_BINARY_DIR) + "/assets"));
        world.instantiate("scenes/BootService");
        tr::Halvern* h = tr::Halvern::mng.get();
        if (!h) std::abort();
        h->Init();
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i) {
            http.poll();
            world.frame();
            ended = h->processContinueCount > 0 || active(h->AlertNetwork) || active(h->AlertUpdate) ||
                    active(h->AlertMaintenance) || active(h->AlertNews);
        }
        if (!ended) std::abort();
    }
    svc.http = nullptr;
    tr::test::resetGameStatics();
    return 0;
}
