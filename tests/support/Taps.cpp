/*
 * Turns an object into a queued tap by projecting its collider's centre through the main camera; a
 * failed lookup returns its reason before anything is queued, success an empty string.
 */
#include "support/Taps.h"

#include "platform/Component.h"
#include "platform/Render.h"
#include "platform/World.h"

namespace tr::test {

std::string queueColliderTap(World& world, Object* o) {
    if (!o) return "no object";
    auto* col = o->getComponent<BoxCollider2D>();
    if (!col) return o->path() + " has no collider";
    Camera* cam = Camera::main();
    if (!cam) return "no camera";
    Rect b = col->worldBox();
    Vec2 p = cam->worldToScreen(b.x + b.w / 2, b.y + b.h / 2, world.screenWidth(), world.screenHeight());
    world.queueTap(p.x, p.y);
    return "";
}

}  // namespace tr::test
