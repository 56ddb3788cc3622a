// Tap routing: UI first (the topmost enabled raycast target on an enabled canvas), then
// the world (the enabled 2D box collider nearest the camera; on a tie, the later one).
#pragma once

#include "platform/Object.h"

namespace tr {

class World;

struct HitResult {
    enum Kind { None, Ui, Collider } kind = None;
    ObjRef target;  // the UI graphic's object, or the collider's object
    bool same(const HitResult& o) const { return kind == o.kind && kind != None && target.get() && target == o.target; }
};

HitResult hitTest(World& world, float px, float py);
// A UI hit fires the Button on the target or its nearest parent; a collider hit calls
// OnTap on every component of the object.
void deliverHit(World& world, const HitResult& hit);

}  // namespace tr
