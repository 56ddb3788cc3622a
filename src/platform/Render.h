// World-space drawing and touch components.
#pragma once

#include "platform/Assets.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace tr {

// Draws a sprite centred on its object, tinted and scaled by the object's world scale.
class SpriteRenderer : public Component {
public:
    static constexpr Kind kKind = Kind::SpriteRenderer;
    SpriteRenderer() { kind_ = kKind; }
    SpriteRef sprite;
    Color color;
    bool enabled = true;
    int sortingOrder = 0;
};

// A 2D box for touch, centred on the object (plus offset), in world units before the
// object's world scale. A size of 0 x 0 takes the sprite's size from the renderer.
class BoxCollider2D : public Component {
public:
    Vec2 size;
    Vec2 offset;
    bool enabled = true;
    void Awake() override;
    // The box in world units.
    Rect worldBox() const;  // world units, y up: x, y = bottom-left
};

// The orthographic camera at the origin looking along +z. Visible height = 2 * size.
class Camera : public Component {
public:
    float orthographicSize = 5.68f;
    Color backgroundColor{0.1f, 0.1f, 0.1f, 1};
    void Awake() override;
    void OnDestroy() override;
    // The most recently awoken active camera of the running world.
    static Camera* main();
    // Screen pixels (origin top-left) to world and back.
    Vec2 screenToWorld(float px, float py, int screenW, int screenH) const;
    Vec2 worldToScreen(float wx, float wy, int screenW, int screenH) const;
};

}  // namespace tr
