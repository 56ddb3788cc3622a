/*
 * Stores the tapped button's value under the preference its name selects, then has SettingMng
 * redraw. The redraw reads the stored values, so the write must come first.
 */
#include "screens/SettingMenu.h"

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
    PrefStore& prefs = *services().prefs;
    // The name need only contain the word, so "LvBtn2" would match too; "BackBtn" must match
    // exactly.
    if (name.find("LvBtn") != std::string::npos) prefs.setInt("setStageLv", no);
    if (name.find("SetBtn0") != std::string::npos) prefs.setInt("setSaveMode", no);
    if (name.find("SetBtn1") != std::string::npos) prefs.setInt("setPutMode", no);
    if (name.find("SetBtn2") != std::string::npos) prefs.setInt("setOpenMode", no);
    if (name != "BackBtn") {
        if (manage) manage->SetCtr();
    } else {
        world().destroy(InstGmObj);
    }
}

}  // namespace tr
