// Where the desktop window was: its size, position and full screen, kept in the data
// folder between runs (window.json; prefs.json holds the game's own keys only), and the
// size of a first window. No SDL here, so the rules are tested without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tr {

struct ScreenBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenBox&) const = default;
};

struct WindowPlace {
    // The windowed size and position (window coordinates), also while full screen or
    // maximised: what the window goes back to.
    ScreenBox box;
    bool fullscreen = false;
    bool maximised = false;
    // The screen it was on: its index and its bounds then.
    int display = 0;
    ScreenBox displayBounds;
};

// None for a file that is not one (a missing key, a size below 1 or absurdly large).
std::optional<WindowPlace> parseWindowPlace(const std::string& text);
std::string windowPlaceJson(const WindowPlace& place);

// The place to open at on the screens there are now (their bounds, by index): the kept one
// on the screen it was on when that screen is still there, or on whichever screen holds it
// now; none when it would be off every screen (a screen unplugged, a smaller one), and the
// window then opens at its first size.
std::optional<WindowPlace> placeOnScreens(const WindowPlace& kept, const std::vector<ScreenBox>& screens);

// A first window on a screen of `usable` size showing a device screen of screenW x screenH:
// about 80 % of the screen's height in the device's shape, narrower when the screen is.
void firstWindowSize(int usableW, int usableH, int screenW, int screenH, int& w, int& h);

}  // namespace tr
