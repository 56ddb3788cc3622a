/*
 * Picks the tapped control's action by its object's exact name: toggle the sound, create a screen,
 * or open the app list or a site. Other names do nothing.
 */
#include "screens/StartMenu.h"

#include "common/Links.h"
#include "common/PrefKeys.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/World.h"

namespace tr {

TR_COMPONENT(StartMenu) {
    c.field("startMng", &StartMenu::startMng);
    c.field("InstGameObj", &StartMenu::InstGameObj);
}

void StartMenu::OnTap() {
    const std::string& name = object().name();
    if (name == "SoundBtn") {
        // Zero means sound on, so 0 becomes 1 and any other value becomes 0. SoundCtr reads the
        // stored flag and therefore runs after it.
        pref::setBgmFlag.set(pref::setBgmFlag.get() == 0 ? 1 : 0);
        if (startMng) startMng->SoundCtr();
    } else if (name == "StartBtn" || name == "HowtoBtn" || name == "SettingBtn") {
        if (InstGameObj) world().instantiate(InstGameObj.name);
        else logLine("No screen set on " + name);
    } else if (name == "HalvernBtn") {
        openAppList();
    } else if (name == "TambleBtn") {
        services().opener->open(characterSiteAddress(services().device.platform, services().config.characterSiteUrl));
    }
}

}  // namespace tr
