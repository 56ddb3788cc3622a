// The game manager: one game of Reversi on the game screen.
#pragma once

#include <array>
#include <vector>

#include "platform/Engine.h"

namespace tr {

class GmMng : public Component {
public:
    // Shared with the result screen, the stage select and sharing.
    static inline std::array<int, 2> score{2, 2};
    static inline std::vector<int> recOpenBox = std::vector<int>(64, 0);
    static inline int stgNo = 0;
    static inline bool turn = true;
    static inline bool pFlag = false;
    static inline ObjRef SelectScene;
    static inline CompRef<GmMng> mng;
};

}  // namespace tr
