// A platform view over part of the screen that takes its own pointer, wheel and scroll
// keys, as a phone's native web view does: a press that starts inside it never reaches
// the game's objects, and its release goes to the view wherever it lands.
#pragma once

namespace tr {

struct NavKey;

class PointerRegion {
public:
    virtual ~PointerRegion();
    // Screen pixels, origin top-left.
    virtual bool containsPoint(float x, float y) const = 0;
    virtual void pointerDown(float x, float y) = 0;
    virtual void pointerMove(float x, float y) = 0;
    virtual void pointerUp(float x, float y) = 0;
    // Positive dy shows what lies further down.
    virtual void wheel(float dy) = 0;
    // Up, Down, PageUp, PageDown, Home, End; false when the key is not the view's.
    virtual bool scrollKey(const NavKey& key) = 0;
};

// The views showing now; the last one added is on top. A view leaves when it goes.
void addPointerRegion(PointerRegion* region);
void removePointerRegion(PointerRegion* region);

// Routing, for the world's input step and the window. Each returns true when a view took
// the input.
bool routePointerDown(float x, float y);
bool routePointerMove(float x, float y);
bool routePointerUp(float x, float y);
bool routeWheel(float x, float y, float dy);
bool routeScrollKey(const NavKey& key);

}  // namespace tr
