// Keyboard and gamepad play. A focus ring sits over one tappable control of the front
// screen; direction keys move it to the nearest control that way, and the activate key
// taps the control through the same input path as a finger (a press and a release at its
// centre). A column letter and a row digit tap a board cell directly. Any mouse or touch
// input hides the ring.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace tr {

class World;

struct NavKey {
    enum Kind { Up, Down, Left, Right, Activate, Back, Quit, Fullscreen, PageUp, PageDown, Home, End, Column, Row } kind =
        Activate;
    int index = 0;  // Column: 0..7 for a..h; Row: 0..7 for 1..8
};

// The key names of script mode and of the window's key map: up, down, left, right,
// return, space, a..h, 1..8, back, quit, fullscreen, pageup, pagedown, home, end (these
// four scroll a web page), and the gamepad's pad-a, pad-b, pad-up, pad-down, pad-left,
// pad-right. None for any other name.
std::optional<NavKey> navKeyFromName(std::string_view name);
// Every name navKeyFromName() takes, for help texts.
const std::vector<std::string>& navKeyNames();

// Where the ring starts on a screen when a key first shows it, set with the screen: the
// first of `targets` that can be reached now (a screen of pages names a control of each).
// Without one, the ring starts on the control nearest the middle (the board of the game).
class FocusStart : public Component {
public:
    std::vector<ObjRef> targets;
};

class FocusNavigator {
public:
    explicit FocusNavigator(World& world) : world_(world) {}

    // The board cells, for the column and row keys: objects named prefix + 0..63,
    // row-major from the top left.
    void setCellPrefix(std::string prefix) { cellPrefix_ = std::move(prefix); }

    // Moves the ring or taps. Back, Quit, Fullscreen and the scroll keys are the caller's.
    void press(const NavKey& key);
    // A mouse or touch input came: the ring goes until the next key.
    void hide();
    // The ring on this control, shown (the browser page's keyboard focus went to it).
    void showOn(Object* o) { focusOn(o); }
    // Keeps the ring on its control as it moves, and drops it when the control goes or
    // stops taking taps. Once a frame, before drawing.
    void update();

    bool visible() const { return visible_; }
    Object* focused() const { return focus_.get(); }

    struct Target {
        ObjRef object;
        Rect rect;  // screen pixels
    };
    // The controls a tap at their centre would reach right now: UI buttons and world
    // colliders that nothing covers at that point.
    std::vector<Target> targets() const;

private:
    void move(float dx, float dy);
    void focusOn(Object* o);
    void tapCentreOf(Object* o);
    void tapCell();
    bool rectOf(Object* o, Rect& out) const;
    bool isCell(const Object& o) const;
    // A tap at the object's centre would reach it.
    bool reachable(Object* o) const;
    void placeRing();

    World& world_;
    std::string cellPrefix_;
    ObjRef focus_;
    ObjRef ring_;
    bool visible_ = false;
    int column_ = -1, row_ = -1;
};

}  // namespace tr
