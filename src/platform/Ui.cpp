/*
 * Computes where rect transforms lie on the screen, registers the UI components' fields by name,
 * and sends a button's message when it is clicked. Layout is not cached: each query climbs the
 * parents and works the rectangle out again from the screen size. canvasRect lays an object out in
 * canvas units, and screenRect builds on it, adding world scale, the canvas factor and the flip to
 * y down.
 */
#include "platform/Ui.h"

#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(Canvas) {
    c.field("enabled", &Canvas::enabled);
    c.field("sortOrder", &Canvas::sortOrder);
}
TR_COMPONENT(CanvasScaler) { c.field("referenceResolution", &CanvasScaler::referenceResolution); }
TR_COMPONENT(RectTransform) {
    c.field("anchorMin", &RectTransform::anchorMin);
    c.field("anchorMax", &RectTransform::anchorMax);
    c.field("pivot", &RectTransform::pivot);
    c.field("anchoredPosition", &RectTransform::anchoredPosition);
    c.field("sizeDelta", &RectTransform::sizeDelta);
}
TR_COMPONENT(Image) {
    c.field("sprite", &Image::sprite);
    c.field("color", &Image::color);
    c.field("enabled", &Image::enabled);
    c.field("raycastTarget", &Image::raycastTarget);
}
TR_COMPONENT(Text) {
    c.field("text", &Text::text);
    c.field("fontSize", &Text::fontSize);
    c.field("alignment", &Text::alignment);
    c.field("bold", &Text::bold);
    c.field("color", &Text::color);
    c.field("enabled", &Text::enabled);
    c.field("raycastTarget", &Text::raycastTarget);
}

TR_COMPONENT(Button) {
    c.field("target", &Button::target);
    c.field("method", &Button::method);
    // A setter, not a field, so that hasArgument is set too; even an empty string then makes click
    // pass an argument.
    c.setter("argument", &Button::setArgument);
    c.field("interactable", &Button::interactable);
}

void Button::click() {
    if (!interactable || method.empty()) return;
    Object* t = target ? target.get() : &object();
    if (hasArgument)
        world().sendMessage(t, method, argument);
    else
        world().sendMessage(t, method);
}

// Only the width counts: a 1280 pixel wide screen with reference width 640 gives 2.
float Canvas::scaleFactor() const {
    if (auto* s = getComponent<CanvasScaler>(); s && s->referenceResolution.x > 0)
        return world().screenWidth() / s->referenceResolution.x;
    return 1;
}

Canvas* RectTransform::canvas() const {
    for (Object* o = &object(); o; o = o->parent())
        if (auto* c = o->getComponent<Canvas>()) return c;
    return nullptr;
}

Rect RectTransform::canvasRect() const {
    Rect parentRect;
    Object* p = object().parent();
    Canvas* own = getComponent<Canvas>();
    // A canvas, or an object with no parent, fills the screen whatever its anchors say, and ends
    // the recursion.
    if (own || !p) {
        float sf = own ? own->scaleFactor() : 1;
        return {0, 0, world().screenWidth() / sf, world().screenHeight() / sf};
    }
    if (auto* prt = p->getComponent<RectTransform>()) {
        parentRect = prt->canvasRect();
    } else {
        Canvas* c = canvas();
        float sf = c ? c->scaleFactor() : 1;
        parentRect = {0, 0, world().screenWidth() / sf, world().screenHeight() / sf};
    }
    float ax0 = parentRect.x + anchorMin.x * parentRect.w, ay0 = parentRect.y + anchorMin.y * parentRect.h;
    float ax1 = parentRect.x + anchorMax.x * parentRect.w, ay1 = parentRect.y + anchorMax.y * parentRect.h;
    // With anchors 0 and 1 in a 640 wide parent, sizeDelta.x = -20 gives 620; with both at 0.5 the
    // size is sizeDelta itself.
    float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
    float refX = ax0 + (ax1 - ax0) * pivot.x, refY = ay0 + (ay1 - ay0) * pivot.y;
    float px = refX + anchoredPosition.x, py = refY + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

Rect RectTransform::screenRect() const {
    Rect r = canvasRect();
    Canvas* c = canvas();
    float sf = c ? c->scaleFactor() : 1;
    Vec3 s = object().worldScale();
    // Scale about the pivot, as a scaled UI element shrinks towards its pivot.
    float w = r.w * s.x, h = r.h * s.y;
    float x = r.x + (r.w - w) * pivot.x, y = r.y + (r.h - h) * pivot.y;
    // On a 2272 pixel high screen with factor 2, a rectangle at y 518 of height 100 gets its top
    // at 2272 - 618 * 2 = 1036.
    return {x * sf, world().screenHeight() - (y + h) * sf, w * sf, h * sf};
}

}  // namespace tr
