// The completed picture viewer.
#pragma once

#include "platform/Engine.h"

namespace tr {

class CompMng : public Component {
public:
    static inline int No = 0;         // the stage whose picture is shown
    static inline bool click = false;  // taps on the viewer accepted
};

}  // namespace tr
