// One button of the how-to screen: "PrevBtn", "NextBtn" or "BackBtn".
#pragma once

#include "platform/Component.h"
#include "screens/HowtoMng.h"

namespace tr {

class HowtoMenu : public Component {
public:
    CompRef<HowtoMng> manage;
    ObjRef InstGmObj;  // on the back button: the how-to screen's root

    void OnTap() override;
};

}  // namespace tr
