/*
 * Starts the share routine on a tap, but only while CompMng::click is set.
 */
#include "progress/CompMenu.h"

#include "platform/Component.h"
#include "platform/Reflect.h"
#include "progress/CompMng.h"

namespace tr {

TR_COMPONENT(CompMenu) { c.routine("ShareCtr", &CompMenu::ShareCtr); }

void CompMenu::OnTap() {
    if (CompMng::click) startRoutine("ShareCtr");
}

}  // namespace tr
