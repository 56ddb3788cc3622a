// The title screen: title picture, loading indicator while the start-up checks run,
// version line, and the start, privacy and contact controls.
#pragma once

#include <string>

#include "platform/Ui.h"

namespace tr {

class LoadMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in LoadMng.cpp.
    static CompRef<LoadMng> mng;

    TemplateRef StartScene;  // the start menu, created on "start"
    ObjRef LoadingTextObj;
    ObjRef StartButton;      // hidden until Init
    ObjRef PrivacyButton;
    ObjRef ContactButton;
    CompRef<Text> VersionText;

    void OnEnable() override;
    // Called once the start-up service checks have passed: shows the start control.
    void Init();
    // The three title controls: "start", "privacy", "contact" (exact, case-sensitive).
    void MenuCtr(const std::string& type);
    // Fade step: the tween's value becomes the picture's alpha byte.
    void ChangeColor(float trans);
    // End of the fade: frees taps for the start menu and retires the title.
    void DisableEnd();
};

}  // namespace tr
