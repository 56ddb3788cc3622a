#include "screens/StartMng.h"

#include "common/DataMng.h"
#include "common/PrefKeys.h"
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
    placeBottom();
    SoundCtr();
}

void StartMng::placeBottom() {
    // Short screens and iPads lift the bottom row to where the screen manager put its
    // anchor; elsewhere the row stays where the screen's fitting left it.
    if (MenuBottom && UiMng::mng && UiMng::mng->startSceneLifted() && !UiMng::mng->StartScene.empty() &&
        UiMng::mng->StartScene[0]) {
        Vec3 p = MenuBottom->worldPosition();
        p.y = UiMng::mng->StartScene[0]->worldPosition().y;
        MenuBottom->setWorldPosition(p);
    }
}

void StartMng::SoundCtr() {
    const int flag = pref::setBgmFlag.get();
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
