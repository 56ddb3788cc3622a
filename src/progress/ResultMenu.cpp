#include "progress/ResultMenu.h"

#include "common/Controls.h"
#include "common/Links.h"
#include "game/GmMng.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "progress/ResultMng.h"

namespace tr {

TR_COMPONENT(ResultMenu) {
    c.field("InstGmObj", &ResultMenu::InstGmObj);
    c.routine("ShareCtr", &ResultMenu::ShareCtr);
}

void ResultMenu::OnTap() {
    actOnControl(object().name(), {
        // No guard: every tap is its own share.
        {"ShareBtn", [&] { startRoutine("ShareCtr"); }},
        {"TopBtn", [&] {
             // The start menu lies under all three.
             world().destroy(GmMng::SelectScene);
             world().destroy(ResultMng::GameScene);
             world().destroy(InstGmObj);
         }},
        {"HalvernBtn", [] { openAppList(); }},
        {"MenuBtn", [&] {
             // Showing the stage select again refreshes its tiles with the new progress.
             if (Object* sel = GmMng::SelectScene.get()) sel->setActive(true);
             world().destroy(ResultMng::GameScene);
             world().destroy(InstGmObj);
         }},
    });
}

}  // namespace tr
