// The browser's outside-the-app calls: addresses open in a new tab, the share sheet is the
// Web Share API (with the screenshot where the browser takes files; elsewhere the text and
// link are copied and the desktop's notice shows), web views are iframes over the panel, screenshots
// are the canvas as PNG.
#pragma once

#include <memory>

#include "platform/Recorders.h"

namespace tr {

class World;
class WebRenderer;

class WebUrlOpener : public RecordingUrlOpener {
public:
    void open(const std::string& address) override;
};

class WebShareSheet : public RecordingShareSheet {
public:
    void share(const std::string& message, const std::string& link, const std::string& imagePath) override;
};

class WebViewFactoryWeb : public WebViewFactory {
public:
    std::unique_ptr<WebView> create() override;
};

class WebScreenshooter : public Screenshooter {
public:
    WebScreenshooter(World& world, WebRenderer& renderer) : world_(world), renderer_(renderer) {}
    bool capture(const std::string& name) override;
    bool saveFrame(const std::string& path) override;

private:
    World& world_;
    WebRenderer& renderer_;
};

}  // namespace tr
