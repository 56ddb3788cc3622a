#include "screens/FitView.h"

#include <algorithm>

#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "screens/UiMng.h"

namespace tr {

TR_COMPONENT(FitView) {
    c.field("FitHeight", &FitView::FitHeight);
    c.field("FitCentre", &FitView::FitCentre);
    c.field("Keep", &FitView::Keep);
}

float FitView::viewHeight() {
    const Camera* cam = Camera::main();
    if (!cam) return 0;
    return cam->orthographicSize * 2 - (UiMng::addTop + UiMng::addBot) / 100.0f;
}

void FitView::Awake() {
    for (auto& child : object().children()) {
        if (std::any_of(Keep.begin(), Keep.end(), [&](const ObjRef& k) { return k.get() == child.get(); })) continue;
        built_.push_back({ObjRef(child.get()), child->transform.localPosition, child->transform.localScale});
    }
    fit();
}

void FitView::OnScreenResize() {
    for (const Built& b : built_)
        if (Object* child = b.child.get()) child->transform.localPosition = b.position, child->transform.localScale = b.scale;
    fit();
}

void FitView::fit() {
    const float room = viewHeight();
    if (FitHeight <= 0 || room <= 0) return;
    // The view between the margins, in this object's space.
    const float middle = (UiMng::addBot - UiMng::addTop) / 200.0f - object().worldPosition().y;
    const float top = middle + room / 2, bottom = middle - room / 2;
    float s = 1, shift = 0;
    if (room < FitHeight) {
        // Too short: everything shrinks about the layout's middle, which goes to the view's.
        s = room / FitHeight;
        shift = middle - FitCentre * s;
    } else {
        // Tall enough, but the layout may still reach past an edge of a view only a little
        // taller than it: then it moves in, as little as it takes.
        const float span = FitHeight / 2;
        if (FitCentre + span > top) shift = top - (FitCentre + span);
        if (FitCentre - span + shift < bottom) shift = bottom - (FitCentre - span);
        if (shift == 0) return;
    }
    for (const Built& b : built_) {
        Object* child = b.child.get();
        if (!child) continue;
        Transform& t = child->transform;
        t.localPosition = {b.position.x * s, b.position.y * s + shift, b.position.z};
        t.localScale = {b.scale.x * s, b.scale.y * s, b.scale.z};
    }
}

}  // namespace tr
