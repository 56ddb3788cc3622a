/*
 * Turns a tap into a page turn or the closing of the screen, chosen by its object's name; PageCtr
 * handles taps past either end.
 */
#include "screens/HowtoMenu.h"

#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(HowtoMenu) {
    c.field("manage", &HowtoMenu::manage);
    c.field("InstGmObj", &HowtoMenu::InstGmObj);
}

void HowtoMenu::OnTap() {
    const std::string& name = object().name();
    if (name == "PrevBtn") {
        if (manage) manage->PageCtr("Prev");
    } else if (name == "NextBtn") {
        if (manage) manage->PageCtr("Next");
    } else if (name == "BackBtn") {
        world().destroy(InstGmObj);
    }
}

}  // namespace tr
