// The title screen.
#pragma once

#include "platform/Engine.h"

namespace tr {

class LoadMng : public Component {
public:
    static inline CompRef<LoadMng> mng;
    // Called once the start-up service checks have passed: shows the start control.
    void Init();
};

}  // namespace tr
