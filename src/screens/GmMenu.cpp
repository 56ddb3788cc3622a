#include "screens/GmMenu.h"

#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(GmMenu) { c.field("InstGmObj", &GmMenu::InstGmObj); }

void GmMenu::OnTap() {
    const std::string& name = object().name();
    if (name == "MenuBtn") {
        if (gameOver_) return;
        if (InstGmObj) InstGmObj->setActive(true);
    } else if (name == "No") {
        if (InstGmObj) InstGmObj->setActive(false);
    } else if (name == "Yes") {
        if (gameOver_) return;
        world().destroy(InstGmObj);
    }
}

void GmMenu::GameOver(Object& root) {
    if (auto* menu = root.getComponent<GmMenu>()) {
        menu->gameOver_ = true;
        if (root.name() == "No")
            if (Object* panel = menu->InstGmObj.get()) panel->setActive(false);
    }
    for (auto& child : root.children()) GameOver(*child);
}

}  // namespace tr
