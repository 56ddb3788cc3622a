// The result screen's buttons, each acting by its object's name.
#pragma once

#include "platform/Engine.h"

namespace tr {

class ResultMenu : public Component {
public:
    ObjRef InstGmObj;  // the result screen's root

    void OnTap() override;
    // The result share: message and screenshot of the game just ended.
    Routine ShareCtr();
};

}  // namespace tr
