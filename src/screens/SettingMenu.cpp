/*
 * Stores the value of a tapped settings button and has the screen redrawn, or destroys the screen
 * for "BackBtn".
 */
#include "screens/SettingMenu.h"

#include "common/PrefKeys.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(SettingMenu) {
    c.field("no", &SettingMenu::no);
    c.field("manage", &SettingMenu::manage);
    c.field("InstGmObj", &SettingMenu::InstGmObj);
}

void SettingMenu::OnTap() {
    const std::string& name = object().name();
    // The group names match as substrings, so "LvBtn2" counts as "LvBtn". The value is stored
    // before SetCtr, which reads it back.
    if (name.find("LvBtn") != std::string::npos) pref::setStageLv.set(no);
    if (name.find("SetBtn0") != std::string::npos) pref::setSaveMode.set(no);
    if (name.find("SetBtn1") != std::string::npos) pref::setPutMode.set(no);
    if (name.find("SetBtn2") != std::string::npos) pref::setOpenMode.set(no);
    if (name != "BackBtn") {
        if (manage) manage->SetCtr();
    } else {
        world().destroy(InstGmObj);
    }
}

}  // namespace tr
