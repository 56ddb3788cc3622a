// The in-game menu: the menu button shows the give-up panel, "No" hides it, "Yes"
// closes the game screen without a result.
#pragma once

#include "platform/Engine.h"

namespace tr {

class GmMenu : public Component {
public:
    // MenuBtn and No: the confirmation panel; Yes: the game screen's root.
    ObjRef InstGmObj;

    void OnTap() override;
};

}  // namespace tr
