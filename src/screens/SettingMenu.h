// One button of the settings screen. Its name says which setting it stands for
// ("LvBtn", "SetBtn0", "SetBtn1", "SetBtn2"), its `no` the value; "BackBtn" leaves.
#pragma once

#include "platform/Component.h"
#include "screens/SettingMng.h"

namespace tr {

class SettingMenu : public Component {
public:
    int no = 0;
    CompRef<SettingMng> manage;
    ObjRef InstGmObj;  // on the back button: the settings screen's root

    void OnTap() override;
};

}  // namespace tr
