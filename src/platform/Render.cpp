/*
 * Registers the drawing and touch components and does their geometry. Cameras add themselves to
 * their world's list on Awake() and leave it on OnDestroy(); main() searches that list from the
 * back, so its order decides which camera is used.
 */
#include "platform/Render.h"

#include <cmath>

#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(SpriteRenderer) {
    c.field("sprite", &SpriteRenderer::sprite);
    c.field("color", &SpriteRenderer::color);
    c.field("enabled", &SpriteRenderer::enabled);
    c.field("sortingOrder", &SpriteRenderer::sortingOrder);
}

TR_COMPONENT(BoxCollider2D) {
    c.field("size", &BoxCollider2D::size);
    c.field("offset", &BoxCollider2D::offset);
    c.field("enabled", &BoxCollider2D::enabled);
}

TR_COMPONENT(Camera) {
    c.field("orthographicSize", &Camera::orthographicSize);
    c.field("backgroundColor", &Camera::backgroundColor);
}

void BoxCollider2D::Awake() {
    // A size with just one zero side is kept as it is, and without a sprite the box stays 0 x 0.
    if (size.x == 0 && size.y == 0)
        if (auto* r = getComponent<SpriteRenderer>(); r && r->sprite) size = {r->sprite->width(), r->sprite->height()};
}

Rect BoxCollider2D::worldBox() const {
    Vec3 p = object().worldPosition();
    Vec3 s = object().worldScale();
    // A negative scale mirrors the offset but must not give a negative width: size 2 x 1, offset
    // (1, 0) and scale (-2, 1) at the origin give a box 4 wide from x = -4 to 0.
    float w = size.x * std::abs(s.x), h = size.y * std::abs(s.y);
    float cx = p.x + offset.x * s.x, cy = p.y + offset.y * s.y;
    return {cx - w / 2, cy - h / 2, w, h};
}

void Camera::Awake() {
    auto& cs = world().cameras();
    std::erase_if(cs, [](const CompRef<Camera>& c) { return !c; });
    cs.emplace_back(this);
}
void Camera::OnDestroy() {
    std::erase_if(world().cameras(), [this](const CompRef<Camera>& c) { return !c || c.get() == this; });
}

Camera* Camera::main() {
    World* w = World::current();
    if (!w) return nullptr;
    auto& cs = w->cameras();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
        if (*it && (*it)->object().activeInHierarchy()) return it->get();
    return nullptr;
}

// w and h must not be zero. With size 5 on a 200 x 100 screen hw is 10, so pixel (0, 0) lies 10
// left of and 5 above the camera; y is flipped because pixels count downwards.
Vec2 Camera::screenToWorld(float px, float py, int w, int h) const {
    float hh = orthographicSize, hw = orthographicSize * w / static_cast<float>(h);
    Vec3 c = object().worldPosition();
    return {c.x + (px / w * 2 - 1) * hw, c.y + (1 - py / h * 2) * hh};
}

Vec2 Camera::worldToScreen(float wx, float wy, int w, int h) const {
    float hh = orthographicSize, hw = orthographicSize * w / static_cast<float>(h);
    Vec3 c = object().worldPosition();
    return {((wx - c.x) / hw + 1) / 2 * w, (1 - (wy - c.y) / hh) / 2 * h};
}

}  // namespace tr
