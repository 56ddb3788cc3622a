// The settings screen: the computer's strength and three on/off display options. The
// current choice of each group shows as its button hidden and untappable.
#pragma once

#include <vector>

#include "platform/Component.h"

namespace tr {

class SettingMng : public Component {
public:
    std::vector<ObjRef> LvBtns;    // "setStageLv" 0, 1, 2
    std::vector<ObjRef> SetBtns0;  // "setSaveMode" 0, 1
    std::vector<ObjRef> SetBtns1;  // "setPutMode" 0, 1
    std::vector<ObjRef> SetBtns2;  // "setOpenMode" 0, 1

    void Awake() override;
    // Redraws the selection of all four groups from the stored values.
    void SetCtr();
};

}  // namespace tr
