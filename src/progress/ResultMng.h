// The result screen's manager.
#pragma once

#include "platform/Engine.h"

namespace tr {

class ResultMng : public Component {
public:
    // The root of the ended game screen, closed by the result screen.
    static inline ObjRef GameScene;
};

}  // namespace tr
