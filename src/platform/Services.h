// The platform services the game reaches, behind small interfaces. One Services
// instance is set up at boot (desktop or headless backends) and reached through
// services(); game code never creates platform objects of its own. Every service member
// is set once installed (setServices), so game code never checks for a missing one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tr {

class PrefStore;
class HttpClient;
class AudioSystem;
class Screenshooter;

enum class Platform { Android, IPhone, Other };

// Facts about the device, all settable from the command line for tests.
struct DeviceInfo {
    Platform platform = Platform::Android;
    std::string language = "ja";      // system language, two letters ("ja", "en", ...)
    std::string appId;                // e.g. "com.halvern.tamblereversi"
    std::string appVersion;           // e.g. "1.0.0"
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::string model = "Desktop";
    std::string dataDir;              // persistent data folder
    std::string cacheDir;             // temporary cache folder
    // Clock hours; tests pin them, otherwise they follow the system clock.
    std::function<int()> localHour;
    std::function<int()> utcHour;
};

// Hands an address to the system (browser, store, mail composer). Logs "open: ADDRESS".
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string& address) = 0;
};

// The share sheet. Logs "share: MESSAGE | LINK | IMAGE_PATH".
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    struct Item { std::string message, link, imagePath; };
    virtual void share(const std::string& message, const std::string& link, const std::string& imagePath) = 0;
};

// Usage analytics: app name and version, visits and screen views.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void startVisit(const std::string& appName, const std::string& version) = 0;
    virtual void screenView(const std::string& screen) = 0;
    virtual void endVisit() = 0;
};

// Tracking permission (values of the iOS framework, -1 = not supported) and store review.
class TrackingAndReview {
public:
    virtual ~TrackingAndReview() = default;
    virtual int trackingStatus() = 0;
    // Calls done(status) later (on the main thread, between frames).
    virtual void requestTracking(std::function<void(int)> done) = 0;
    // Calls done(ok, errorText) when the review flow finished or failed.
    virtual void requestReview(std::function<void(bool, std::string)> done) = 0;
};

// A web view laid over a screen rectangle (pixels, origin top-left).
class WebView {
public:
    virtual ~WebView() = default;
    virtual void setFrame(int x, int y, int w, int h) = 0;
    virtual void load(const std::string& address) = 0;
    virtual void show(bool spinner) = 0;
    virtual void hide() = 0;
};
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> create() = 0;
};

// Per-app values of the build (config/app.json), each overridable on the command line.
struct AppConfig {
    std::string bundle;            // the service module's Bundle
    std::string path;              // the app's folder on the service server
    std::string serviceUrl;        // service server base address, e.g. "http://127.0.0.1:8765"
    std::string siteUrl;           // maker's site base address (privacy pages)
    std::string storeUrl;          // the app's store page
    std::string shareLink;         // link passed with every share
    std::string supportMail;       // contact mail address
    std::string appListUrl;        // maker's app list
    std::string characterSiteUrl;  // the character's site
    std::string socialUrl;         // maker's social account page
    std::string defaultWebUrl;     // default web page address
    std::string appName = "Tamble Reversi";
};

struct Services {
    DeviceInfo device;
    AppConfig config;
    PrefStore* prefs = nullptr;
    HttpClient* http = nullptr;
    AudioSystem* audio = nullptr;
    Screenshooter* screenshots = nullptr;
    UrlOpener* opener = nullptr;
    ShareSheet* share = nullptr;
    Analytics* analytics = nullptr;
    TrackingAndReview* tracking = nullptr;
    WebViewFactory* webViews = nullptr;
    bool quitRequested = false;
};

// The locator, set up at boot. Tests install their own.
Services& services();
// Installs s (none: the built-in set) after pointing each of its empty service members
// at a working default: a memory-only preference store, a network that fails every
// request at once, silent audio, and the headless recorders for the rest.
void setServices(Services* s);

}  // namespace tr
