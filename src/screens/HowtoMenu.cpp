/*
 * Routes a tap by the button's object name: page turns go to the manager's PageCtr if one is set,
 * and back destroys the screen's root.
 */
#include "screens/HowtoMenu.h"

#include "common/Controls.h"
#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(HowtoMenu) {
    c.field("manage", &HowtoMenu::manage);
    c.field("InstGmObj", &HowtoMenu::InstGmObj);
}

void HowtoMenu::OnTap() {
    actOnControl(object().name(), {
        {"PrevBtn", [&] { if (manage) manage->PageCtr("Prev"); }},
        {"NextBtn", [&] { if (manage) manage->PageCtr("Next"); }},
        {"BackBtn", [&] { world().destroy(InstGmObj); }},
    });
}

}  // namespace tr
