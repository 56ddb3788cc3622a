#include "screens/StartMng.h"

#include "common/DataMng.h"
#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "screens/UiMng.h"

namespace tr {

TR_COMPONENT(StartMng) {
    c.field("SoundBtn", &StartMng::SoundBtn);
    c.field("MenuBottom", &StartMng::MenuBottom);
    c.method("SoundCtr", &StartMng::SoundCtr);
}

void StartMng::Awake() {
    // Short screens lift the bottom row; the screen manager worked out where to at boot.
    if (MenuBottom && UiMng::mng && !UiMng::mng->StartScene.empty() && UiMng::mng->StartScene[0]) {
        Vec3 p = MenuBottom->worldPosition();
        p.y = UiMng::mng->StartScene[0]->worldPosition().y;
        MenuBottom->setWorldPosition(p);
    }
    SoundCtr();
}

void StartMng::SoundCtr() {
    const int flag = services().prefs->getInt("setBgmFlag", 0);
    AudioSource* bgm = DataMng::mainBgm.get();
    if (flag != 0) {
        // Muted, not stopped: turning the sound back on carries on where the music is.
        if (bgm) bgm->setVolume(0);
        if (SoundBtn) SoundBtn->enabled = true;
    } else {
        if (bgm) {
            bgm->setVolume(1);
            if (!bgm->isPlaying()) bgm->play();
        }
        if (SoundBtn) SoundBtn->enabled = false;
    }
}

}  // namespace tr
