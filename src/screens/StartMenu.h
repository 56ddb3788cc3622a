// One control of the start menu; the control object's name picks the action.
#pragma once

#include "platform/Assets.h"
#include "platform/Component.h"
#include "screens/StartMng.h"

namespace tr {

class StartMenu : public Component {
public:
    CompRef<StartMng> startMng;
    TemplateRef InstGameObj;  // the screen the start, how-to and settings controls open

    void OnTap() override;
};

}  // namespace tr
