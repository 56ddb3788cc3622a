// What App holds, shared by its portable part (App.cpp) and the part each build supplies:
// AppDesktop.cpp on SDL, web/AppWeb.cpp in the browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/App.h"
#include "platform/Assets.h"
#include "platform/Audio.h"
#include "platform/Focus.h"
#include "platform/FolderOwner.h"
#include "platform/Http.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Screenshot.h"
#include "platform/Services.h"
#include "platform/World.h"

namespace tr {

// The service a run uses when none is configured: the desktop runs the service server
// inside the program. Starting happens in the background; address() waits for it.
class BuiltInService {
public:
    virtual ~BuiltInService() = default;
    // The base address ("http://127.0.0.1:PORT"), or "" when it could not start (logged).
    virtual std::string address() = 0;
};

struct App::Impl {
    // Released last: the final preference write, and the built-in service's own files in
    // the folder, end while this copy still owns the folder.
    std::unique_ptr<FolderOwner> owner;
    // Goes last, after the HTTP client has closed its connections to it.
    std::unique_ptr<BuiltInService> builtInService;
    Services services;
    std::unique_ptr<World> world;
    std::shared_ptr<AssetStore> assets;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<AudioSystem> audio;
    SilentAudio* silent = nullptr;
    std::unique_ptr<Screenshooter> shots;
    std::unique_ptr<UrlOpener> opener;
    std::unique_ptr<ShareSheet> share;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<TrackingAndReview> tracking;
    std::unique_ptr<WebViewFactory> webViews;
    // The build's window or page display; its type is the build's own.
    std::shared_ptr<void> display;
    // What listens for a second copy's request to bring the display forward (desktop);
    // goes before the display.
    std::shared_ptr<void> handOver;
    // Keyboard and gamepad play.
    std::unique_ptr<FocusNavigator> focus;
    // Full screen on and off, where the display has it.
    std::function<void()> toggleFullscreen;
};

// Supplied by each build.
// The built-in service with its database in dataDir; null where the build has none.
std::unique_ptr<BuiltInService> startBuiltInService(const std::string& dataDir);
// The system's language tag ("ja_JP.UTF-8", "fr", ...; "en" when unknown).
std::string systemLanguage();
// The screen size a windowed run gets without --screen.
void defaultScreenSize(int& w, int& h);
std::unique_ptr<Screenshooter> makeScreenshooter(World& world);
// The rule that lets one copy at a time use the data folder (FolderOwner.h).
std::unique_ptr<FolderOwner> makeFolderOwner(const std::string& dataDir);
// The persistent data and temporary cache folders without --data-dir / --cache-dir.
std::string platformDataDir();
std::string platformCacheDir();

}  // namespace tr
