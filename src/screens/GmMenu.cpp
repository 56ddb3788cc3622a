/*
 * Handles the give-up menu's buttons by object name, and lets GameOver walk the screen's tree to
 * set the flag that blocks "MenuBtn" and "Yes".
 */
#include "screens/GmMenu.h"

#include "common/Controls.h"
#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(GmMenu) { c.field("InstGmObj", &GmMenu::InstGmObj); }

void GmMenu::OnTap() {
    actOnControl(object().name(), {
        {"MenuBtn", [&] { if (!gameOver_ && InstGmObj) InstGmObj->setActive(true); }},
        {"No", [&] { if (InstGmObj) InstGmObj->setActive(false); }},
        {"Yes", [&] { if (!gameOver_) world().destroy(InstGmObj); }},
    });
}

void GmMenu::GameOver(Object& root) {
    if (auto* menu = root.getComponent<GmMenu>()) {
        menu->gameOver_ = true;
        // Only on "No" is InstGmObj sure to be the panel; on "Yes" it is the whole game screen.
        if (root.name() == "No")
            if (Object* panel = menu->InstGmObj.get()) panel->setActive(false);
    }
    for (auto& child : root.children()) GameOver(*child);
}

}  // namespace tr
