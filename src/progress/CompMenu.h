// The completed picture viewer's share button.
#pragma once

#include "platform/Component.h"
#include "platform/Routine.h"

namespace tr {

class CompMenu : public Component {
public:
    void OnTap() override;
    // The completion share: message and a screenshot of the viewer without this button.
    // Defined with the other sharing code, in sharing/CompShare.cpp.
    Routine ShareCtr();
};

}  // namespace tr
