/*
 * Turns a screen point into the object a tap would land on, and then passes the tap to that
 * object's components. hitTest tries the canvases from the topmost down and looks at world
 * colliders only when no canvas has a hit. Its HitResult holds a reference to the object, not a
 * plain pointer, so deliverHit can check again that the target still exists and is active.
 */
#include "platform/Touch.h"

#include <algorithm>
#include <vector>

#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

namespace {
// Walks parents before children and overwrites top at each hit, so the last match in tree order
// wins.
void collectUi(Object& o, float px, float py, Object*& top) {
    if (!o.activeInHierarchy()) return;
    for (auto& c : o.components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->enabled || !g->raycastTarget) continue;
        auto* rt = o.getComponent<RectTransform>();
        if (rt && rt->screenRect().contains(px, py)) top = &o;
    }
    for (auto& ch : o.children()) collectUi(*ch, px, py, top);
}
}  // namespace

HitResult hitTest(World& world, float px, float py) {
    // Canvases, topmost sort order first.
    std::vector<Canvas*> canvases;
    world.forEachObject(
        [&](Object& o) {
            if (auto* c = o.getComponent<Canvas>(); c && c->enabled) canvases.push_back(c);
        },
        false);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder > b->sortOrder; });
    // Among equal sort orders, the canvas later in the scene draws on top.
    for (size_t i = 0; i < canvases.size();) {
        // Flips each run of equal sort orders: A(0), B(5), C(0) sort to B, A, C and end as B, C,
        // A.
        size_t j = i;
        while (j < canvases.size() && canvases[j]->sortOrder == canvases[i]->sortOrder) ++j;
        std::reverse(canvases.begin() + i, canvases.begin() + j);
        i = j;
    }
    for (Canvas* c : canvases) {
        Object* top = nullptr;
        collectUi(c->object(), px, py, top);
        if (top) return {HitResult::Ui, ObjRef(top)};
    }

    Camera* cam = Camera::main();
    if (!cam) return {};
    Vec2 w = cam->screenToWorld(px, py, world.screenWidth(), world.screenHeight());
    Object* best = nullptr;
    float bestZ = 0;
    world.forEachObject(
        [&](Object& o) {
            auto* col = o.getComponent<BoxCollider2D>();
            if (!col || !col->enabled) return;
            Rect r = col->worldBox();
            if (w.x < r.x || w.x > r.x + r.w || w.y < r.y || w.y > r.y + r.h) return;
            float z = o.worldPosition().z;
            if (!best || z <= bestZ) best = &o, bestZ = z;  // on a tie the later one wins
        },
        false);
    if (best) return {HitResult::Collider, ObjRef(best)};
    return {};
}

void deliverHit(World& world, const HitResult& hit) {
    Object* o = hit.target.get();
    if (!o || !o->activeInHierarchy()) return;
    if (hit.kind == HitResult::Ui) {
        // A Button on the canvas object itself still counts, since it is looked for before the
        // climb stops there.
        for (Object* p = o; p; p = p->parent()) {
            if (auto* b = p->getComponent<Button>()) {
                b->click();
                return;
            }
            if (p->getComponent<Canvas>()) return;
        }
        return;
    }
    ObjRef keep(o);
    // The list is copied because OnTap may add components to the object and move the storage being
    // walked.
    std::vector<Component*> comps;
    for (auto& c : o->components()) comps.push_back(c.get());
    for (Component* c : comps) {
        if (!keep || !o->activeInHierarchy()) return;
        c->OnTap();
    }
}

}  // namespace tr
