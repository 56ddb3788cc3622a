#include "screens/GmMenu.h"

#include "game/GmMng.h"
#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(GmMenu) { c.field("InstGmObj", &GmMenu::InstGmObj); }

namespace {
// Once the end sequence runs there is no game left to give up: closing the screen then
// would drop the result screen and leave the music faded out.
bool gameEnded(Object& control) {
    for (Object* o = &control; o; o = o->parent())
        if (GmMng* m = o->getComponent<GmMng>()) return m->gameOver;
    return false;
}
}  // namespace

void GmMenu::OnTap() {
    const std::string& name = object().name();
    if (name == "MenuBtn") {
        if (gameEnded(object())) return;
        if (InstGmObj) InstGmObj->setActive(true);
    } else if (name == "No") {
        if (InstGmObj) InstGmObj->setActive(false);
    } else if (name == "Yes") {
        if (gameEnded(object())) return;
        world().destroy(InstGmObj);
    }
}

void GmMenu::ClosePanel(Object& root) {
    if (root.name() == "No")
        if (auto* no = root.getComponent<GmMenu>())
            if (Object* panel = no->InstGmObj.get()) panel->setActive(false);
    for (auto& child : root.children()) ClosePanel(*child);
}

}  // namespace tr
