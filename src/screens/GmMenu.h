// The in-game menu: the menu button shows the give-up panel, "No" hides it, "Yes"
// closes the game screen without a result.
#pragma once

#include "platform/Component.h"

namespace tr {

class GmMenu : public Component {
public:
    // MenuBtn and No: the confirmation panel; Yes: the game screen's root.
    ObjRef InstGmObj;

    void OnTap() override;

    // The end of the game under `root`: its give-up panel closes, as its "No" would (the
    // question is moot, and the panel must not be in the screenshot), and the menu no
    // longer gives up a game whose end sequence runs (closing the screen then would drop
    // the result screen and leave the music faded out).
    static void GameOver(Object& root);

private:
    bool gameOver_ = false;
};

}  // namespace tr
