// Screen-space UI: canvases drawn over the world, rect transforms, images, texts, buttons.
#pragma once

#include <string>

#include "platform/Assets.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace tr {

// A screen-space canvas. Its children with RectTransforms are laid out in canvas units;
// with a CanvasScaler, one unit is screenWidth / referenceWidth pixels.
class Canvas : public Component {
public:
    static constexpr Kind kKind = Kind::Canvas;
    Canvas() { kind_ = kKind; }
    bool enabled = true;
    int sortOrder = 0;
    // Pixels per canvas unit for the current screen.
    float scaleFactor() const;
};

class CanvasScaler : public Component {
public:
    static constexpr Kind kKind = Kind::CanvasScaler;
    CanvasScaler() { kind_ = kKind; }
    Vec2 referenceResolution{640, 1136};
};

class RectTransform : public Component {
public:
    static constexpr Kind kKind = Kind::RectTransform;
    RectTransform() { kind_ = kKind; }
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;  // canvas units, y up
    Vec2 sizeDelta{100, 100};
    // The rectangle in canvas units relative to the canvas, y up from the bottom-left.
    Rect canvasRect() const;
    // The rectangle in screen pixels, origin top-left.
    Rect screenRect() const;
    Canvas* canvas() const;
};

// Anything drawn in a canvas that may take taps.
class Graphic : public Component {
public:
    Color color;
    bool enabled = true;
    bool raycastTarget = true;
};

class Image : public Graphic {
public:
    static constexpr Kind kKind = Kind::Image;
    Image() { kind_ = kKind; }
    SpriteRef sprite;
};

class Text : public Graphic {
public:
    static constexpr Kind kKind = Kind::Text;
    Text() {
        kind_ = kKind;
        raycastTarget = false;
    }
    std::string text;
    int fontSize = 28;
    // "left", "center", "right" and "upper", "middle", "lower", e.g. "middle-center".
    std::string alignment = "middle-center";
    bool bold = false;
};

// Calls `method` (with `argument` when it is not empty) on `target` when tapped.
class Button : public Component {
public:
    ObjRef target;
    std::string method;
    std::string argument;
    bool hasArgument = false;
    bool interactable = true;
    void click();
    void setArgument(std::string a) {
        argument = std::move(a);
        hasArgument = true;
    }
};

}  // namespace tr
