// Pages given to the in-app web view, through its own path: fetched (here from a client
// that answers at once), refused when too large, too deep, binary or of styles past what a
// help page needs, else laid out by litehtml and drawn as the engine's boxes and texts. Any
// bytes end shown or refused with a reason in the panel, never in a crash, a hang or a
// panel without a word.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Focus.h"
#include "platform/Log.h"
#include "platform/PointerRegion.h"
#include "platform/Recorders.h"
#include "platform/Ui.h"
#include "platform/sdl/HtmlWebView.h"

namespace {

// Answers every request at the next poll with the page.
class OnePageHttp : public tr::HttpClient {
public:
    std::string page;
    std::vector<std::shared_ptr<tr::HttpRequest>> waiting;
    std::shared_ptr<tr::HttpRequest> get(const std::string& url, double) override {
        waiting.push_back(std::make_shared<tr::HttpRequest>("GET", url));
        return waiting.back();
    }
    std::shared_ptr<tr::HttpRequest> postForm(const std::string& url, const tr::FormFields&, double) override {
        return get(url, 0);
    }
    void poll() override {
        for (auto& r : waiting) r->finish(200, page, "");
        waiting.clear();
    }
    size_t pending() const override { return waiting.size(); }
};

// Texts of the panel, wherever the scroll puts them.
int panelTexts(tr::World& world) {
    int n = 0;
    world.forEachObject(
        [&](tr::Object& o) {
            if (auto* t = o.getComponent<tr::Text>(); t && !t->text.empty() && o.parent() && o.parent()->name() == "WebPage")
                ++n;
        },
        true);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (tr::setLogToStderr(false), true);
    (void)quiet;
    OnePageHttp http;
    http.page.assign(reinterpret_cast<const char*>(data), size);
    tr::RecordingUrlOpener opener;
    tr::Services svc;
    svc.http = &http;
    svc.opener = &opener;
    svc.device.language = "en";
    tr::setServices(&svc);
    {
        tr::World world;
        world.setScreenSize(1080, 1920);
        world.useVirtualClock(1.0 / 60);
        tr::HtmlWebViewFactory factory(opener);
        auto view = factory.create();
        view->setFrame(0, 200, 1080, 1400);
        view->load("http://127.0.0.1:9/appli/app/help.php?Lang=En");
        view->show(true);
        for (int i = 0; i < 5 && tr::probeWebView(*view).state == tr::HtmlPageProbe::Loading; ++i) {
            http.poll();
            world.frame();
        }
        world.frame();
        const tr::HtmlPageProbe p = tr::probeWebView(*view);
        if (p.state != tr::HtmlPageProbe::Shown && p.state != tr::HtmlPageProbe::Failed) std::abort();
        if (p.state == tr::HtmlPageProbe::Failed && p.error.empty()) std::abort();
        // Something shows either way: the page's texts, or the line that it could not be.
        if (panelTexts(world) == 0) std::abort();
        // The page scrolls to its end and takes a tap anywhere without trouble.
        tr::routeScrollKey(*tr::navKeyFromName("end"));
        tr::routeWheel(540, 900, 120);
        world.queueTap(540, 900);
        world.frame();
        view.reset();
        world.frame();
    }
    tr::setServices(nullptr);
    return 0;
}
