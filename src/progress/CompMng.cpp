/*
 * Shows the picture resource named by the number in No and lets a tap destroy the viewer once its
 * fade-in has ended. Awake starts the fade, whose end calls DispEnd by name, and that sets the
 * flag OnTap tests.
 */
#include "progress/CompMng.h"

#include "common/ClassStatics.h"
#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Tween.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
int CompMng::No = classStatic(CompMng::No, 0);
bool CompMng::click = classStatic(CompMng::click, false);

TR_COMPONENT(CompMng) {
    c.field("Image", &CompMng::Image);
    c.method("DispEnd", &CompMng::DispEnd);
}

void CompMng::Awake() {
    // The flag is shared by the class: left true by an earlier viewer, it would let a tap close
    // this one during its fade.
    click = false;
    // No must be set before the viewer wakes; 7 loads the resource "7".
    const std::string name = std::to_string(No);
    if (SpriteRenderer* img = Image.get()) {
        img->sprite = world().assets().resourceSprite(name);
        if (!img->sprite) logLine("no picture resource " + name);
    }
    fadeTo(object(), {{"a", 1.0},
                      {"time", 1.0},
                      {"easeType", "linear"},
                      {"oncomplete", "DispEnd"},
                      {"oncompletetarget", ObjRef(&object())}});
}

void CompMng::DispEnd() { click = true; }

void CompMng::OnTap() {
    if (click) world().destroy(&object());
}

}  // namespace tr
