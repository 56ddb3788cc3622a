/*
 * Turns a remembered window position into JSON text and back, decides whether it can still be used
 * on the screens present now, and works out the size of a first window. A place read by
 * parseWindowPlace has passed range checks, so placeOnScreens can add positions to sizes without
 * overflow and index the screens with a display that is not negative. No state is kept between
 * calls; an empty optional means there is no usable place.
 */
#include "platform/WindowPlace.h"

#include <algorithm>
#include <cmath>

#include "platform/Json.h"

namespace tr {
namespace {
constexpr int kLargest = 1 << 15;  // X's window coordinates are 16-bit

std::optional<int> intAt(const Json& j, const char* key, int lo, int hi) {
    const Json* v = member(j, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    const long long n = v->get<long long>();
    if (n < lo || n > hi) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<ScreenBox> boxAt(const Json& j, const char* key) {
    const Json* b = member(j, key);
    if (!b) return std::nullopt;
    auto x = intAt(*b, "x", -kLargest, kLargest), y = intAt(*b, "y", -kLargest, kLargest);
    auto w = intAt(*b, "w", 1, kLargest), h = intAt(*b, "h", 1, kLargest);
    if (!x || !y || !w || !h) return std::nullopt;
    return ScreenBox{*x, *y, *w, *h};
}

Json boxJson(const ScreenBox& b) { return Json{{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}}; }

// The area a window and a screen share.
long long overlap(const ScreenBox& a, const ScreenBox& b) {
    // Negative when the boxes lie apart: spans 0..100 and 150..250 give 100 - 150 = -50. Both
    // sides are tested below because two negatives would multiply to a positive area.
    const long long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Enough of the window on the screen to see it and take it by its title bar, and a size
// the screen can show whole.
bool fitsOn(const ScreenBox& win, const ScreenBox& screen) {
    if (win.w > screen.w || win.h > screen.h) return false;
    const ScreenBox top{win.x, win.y, win.w, std::min(win.h, 48)};
    // For an 800 x 600 window the top strip is 800 x 48 and 100 * 48 = 4800 of it must show. Half
    // the window must show too: on a 1920 x 1080 screen x = 1520 just passes, as 400 * 600 * 2
    // equals 800 * 600.
    const long long want = static_cast<long long>(std::min(win.w, 100)) * top.h;
    return overlap(top, screen) >= want && overlap(win, screen) * 2 >= static_cast<long long>(win.w) * win.h;
}
}  // namespace

std::optional<WindowPlace> parseWindowPlace(const std::string& text) {
    auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    WindowPlace p;
    auto box = boxAt(*j, "window"), screen = boxAt(*j, "screenBounds");
    auto display = intAt(*j, "screen", 0, 255);
    if (!box || !screen || !display) return std::nullopt;
    p.box = *box, p.displayBounds = *screen, p.display = *display;
    const Json* fs = member(*j, "fullscreen");
    const Json* max = member(*j, "maximised");
    // The two flags are optional: a missing or non-boolean value reads as false and the place is
    // still accepted.
    p.fullscreen = fs && fs->is_boolean() && fs->get<bool>();
    p.maximised = max && max->is_boolean() && max->get<bool>();
    return p;
}

std::string windowPlaceJson(const WindowPlace& p) {
    Json j{{"format", 1},
           {"window", boxJson(p.box)},
           {"fullscreen", p.fullscreen},
           {"maximised", p.maximised},
           {"screen", p.display},
           {"screenBounds", boxJson(p.displayBounds)}};
    return j.dump(2) + "\n";
}

std::optional<WindowPlace> placeOnScreens(const WindowPlace& kept, const std::vector<ScreenBox>& screens) {
    const int n = static_cast<int>(screens.size());
    // The index test comes first because it guards the subscript.
    if (kept.display < n && screens[kept.display] == kept.displayBounds && fitsOn(kept.box, screens[kept.display]))
        return kept;
    // The screens were arranged anew: the one that holds most of the window now.
    int best = -1;
    long long most = 0;
    for (int i = 0; i < n; ++i)
        if (long long o = overlap(kept.box, screens[i]); o > most && fitsOn(kept.box, screens[i])) best = i, most = o;
    if (best < 0) return std::nullopt;
    WindowPlace p = kept;
    p.display = best, p.displayBounds = screens[best];
    return p;
}

void firstWindowSize(int usableW, int usableH, int screenW, int screenH, int& w, int& h) {
    w = screenW, h = screenH;
    if (usableW <= 0 || usableH <= 0 || screenW <= 0 || screenH <= 0) return;
    // The smaller scale wins, so both limits hold. A usable 1920 x 1040 and a 1080 x 1920 device
    // give min(0.433, 1.689), hence 468 x 832.
    double s = std::min(usableH * 0.8 / screenH, usableW * 0.95 / screenW);
    w = std::max(1, static_cast<int>(std::lround(screenW * s)));
    h = std::max(1, static_cast<int>(std::lround(screenH * s)));
}

}  // namespace tr
