#include "platform/web/WebOutside.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/web/WebImports.h"
#include "platform/web/WebRenderer.h"

namespace tr {
namespace {

// Only web and mail addresses leave the game: they can come from server replies.
bool isOpenable(const std::string& address) {
    auto starts = [&](const char* p) { return address.rfind(p, 0) == 0; };
    return (starts("https://") || starts("http://")) ? address.find("://") + 3 < address.size()
           : starts("mailto:")                       ? address.size() > 7
                                                     : false;
}

class WebFrameView : public WebView {
public:
    WebFrameView() : id_(tr_webview_create()) {}
    ~WebFrameView() override { tr_webview_destroy(id_); }
    void setFrame(int x, int y, int w, int h) override { tr_webview_frame(id_, x, y, w, h); }
    void load(const std::string& address) override {
        if (!isOpenable(address) || address.rfind("mailto:", 0) == 0) {
            logLine("web view refused: not a web address");
            return;
        }
        tr_webview_load(id_, address.data(), address.size());
    }
    void show(bool spinner) override { tr_webview_show(id_, spinner ? 1 : 0); }
    void hide() override { tr_webview_hide(id_); }

private:
    int id_;
};

}  // namespace

void WebUrlOpener::open(const std::string& address) {
    RecordingUrlOpener::open(address);
    if (!isOpenable(address)) {
        logLine("open refused: not a web or mail address");
        return;
    }
    tr_open_url(address.data(), address.size());
}

void WebShareSheet::share(const std::string& message, const std::string& link, const std::string& imagePath) {
    RecordingShareSheet::share(message, link, imagePath);
    tr_share(message.data(), message.size(), link.data(), link.size(), imagePath.data(), imagePath.size());
}

// The host copied the message and link to the clipboard (ok) or could not: the browser has
// no Web Share.
extern "C" __attribute__((export_name("tr_web_share_copied"))) void tr_web_share_copied(int ok) {
    if (ok) RecordingShareSheet::showCopiedNotice();
    else logLine("clipboard unavailable");
}

std::unique_ptr<WebView> WebViewFactoryWeb::create() {
    return std::make_unique<WebFrameView>();
}

bool WebScreenshooter::capture(const std::string& name) {
    const auto& d = services().device;
    return saveFrame(screenshotPath(name, d.dataDir, d.cacheDir));
}

bool WebScreenshooter::saveFrame(const std::string& path) {
    // The picture is the frame as the world is now, not the last one drawn.
    renderer_.draw(world_);
    if (!tr_screenshot(path.data(), path.size())) {
        logLine("screenshot: cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace tr
