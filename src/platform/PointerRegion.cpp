/*
 * Keeps a list of views it does not own and routes input to them: presses and wheel turns go to
 * the topmost view under the point, scroll keys to the topmost view alone. A press makes its view
 * the held one, and moves and the release go there until the release or the view's removal.
 */
#include "platform/PointerRegion.h"

#include <algorithm>
#include <vector>

namespace tr {

namespace {
struct Registry {
    std::vector<PointerRegion*> regions;
    PointerRegion* held = nullptr;  // took the press that is still down
};
Registry& registry() {
    static Registry r;
    return r;
}
PointerRegion* regionAt(float x, float y) {
    auto& r = registry().regions;
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if ((*it)->containsPoint(x, y)) return *it;
    return nullptr;
}
}  // namespace

PointerRegion::~PointerRegion() { removePointerRegion(this); }

void addPointerRegion(PointerRegion* region) {
    auto& r = registry().regions;
    // Adding a view again keeps its place in the stack.
    if (std::find(r.begin(), r.end(), region) == r.end()) r.push_back(region);
}

void removePointerRegion(PointerRegion* region) {
    auto& reg = registry();
    std::erase(reg.regions, region);
    if (reg.held == region) reg.held = nullptr;
}

bool routePointerDown(float x, float y) {
    PointerRegion* r = regionAt(x, y);
    // A press outside the views clears the hold, so its moves and release are not taken.
    registry().held = r;
    if (r) r->pointerDown(x, y);
    return r != nullptr;
}

bool routePointerMove(float x, float y) {
    PointerRegion* r = registry().held;
    if (r) r->pointerMove(x, y);
    return r != nullptr;
}

bool routePointerUp(float x, float y) {
    PointerRegion* r = registry().held;
    registry().held = nullptr;
    if (r) r->pointerUp(x, y);
    return r != nullptr;
}

bool routeWheel(float x, float y, float dy) {
    PointerRegion* r = regionAt(x, y);
    if (r) r->wheel(dy);
    return r != nullptr;
}

bool routeScrollKey(const NavKey& key) {
    auto& r = registry().regions;
    return !r.empty() && r.back()->scrollKey(key);
}

}  // namespace tr
