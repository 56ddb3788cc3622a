// The maker's start-up service module: country, common info, properties and news,
// and the alerts they lead to.
#pragma once

#include "platform/Engine.h"

namespace tr {

class Halvern : public Component {
public:
    static inline CompRef<Halvern> mng;
    // Starts the start-up checks (called at the end of the screen manager's set-up).
    void Init();
};

}  // namespace tr
