// The screen in words for the page's mirror (app/AccessTree.h): after each frame the page
// gets the new view when it changed and what happened, and its mirrored controls tap, move
// the focus ring and take keys through these exports.
#include <memory>
#include <string>
#include <vector>

#include "app/AccessTree.h"
#include "app/AppImpl.h"
#include "app/web/AppWebAccess.h"
#include "platform/web/WebImports.h"

extern "C" {
// The view as JSON, whenever it changed; and each thing that happened, to be said.
TR_IMPORT(a11y_update) void tr_a11y_update(const char* json, std::size_t len);
TR_IMPORT(a11y_say) void tr_a11y_say(const char* text, std::size_t len);
}

namespace tr {

namespace {
struct Watching {
    App* app = nullptr;
    std::unique_ptr<AccessWatcher> watcher;
};
Watching& watching() {
    static Watching w;
    return w;
}
AccessWatcher* watcherOf(App* app) {
    Watching& w = watching();
    if (!app) return nullptr;
    if (w.app != app || !w.watcher) {
        w.app = app;
        w.watcher = std::make_unique<AccessWatcher>(*app);
    }
    return w.watcher.get();
}
}  // namespace

void accessAfterFrame(App& app) {
    AccessWatcher* w = watcherOf(&app);
    std::vector<std::string> said;
    if (w->afterFrame(said)) tr_a11y_update(w->json().data(), w->json().size());
    for (const std::string& s : said) tr_a11y_say(s.data(), s.size());
}

}  // namespace tr

extern "C" {

// A tap on the mirrored control `key` through the game's input; `byKey` keeps the focus
// ring on it. 0 when the control is gone or takes no taps.
__attribute__((export_name("tr_web_a11y_tap"))) int tr_web_a11y_tap(const char* key, std::size_t len, int byKey) {
    tr::AccessWatcher* w = tr::watcherOf(tr::webApp());
    return w && w->tap(std::string(key, len), byKey != 0) ? 1 : 0;
}
// The page's keyboard focus went to the mirrored control `key`: the ring follows.
__attribute__((export_name("tr_web_a11y_focus"))) int tr_web_a11y_focus(const char* key, std::size_t len) {
    tr::AccessWatcher* w = tr::watcherOf(tr::webApp());
    return w && w->focus(std::string(key, len)) ? 1 : 0;
}
// A key of keyboard play by its name (up, return, a..h, 1..8, ...). 0 for an unknown name.
__attribute__((export_name("tr_web_key"))) int tr_web_key(const char* name, std::size_t len) {
    tr::App* app = tr::webApp();
    return app && !app->ended() && app->key(std::string(name, len)) ? 1 : 0;
}
// A touch or the mouse: the ring goes until the next key, as on the desktop.
__attribute__((export_name("tr_web_pointer"))) void tr_web_pointer() {
    if (tr::App* app = tr::webApp()) app->focus().hide();
}
}
