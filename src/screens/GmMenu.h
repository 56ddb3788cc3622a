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

    // Closes the give-up panel of the game screen under `root`, as its "No" would: at the
    // end of a game the question is moot, and the panel must not be in the screenshot.
    static void ClosePanel(Object& root);
};

}  // namespace tr
