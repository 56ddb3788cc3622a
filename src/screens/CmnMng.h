// The app shell: device identifier, analytics start-up event, sound default, back key,
// clean-up at quit.
#pragma once

#include <string>

#include "platform/Engine.h"

namespace tr {

class CmnMng : public Component {
public:
    static inline CompRef<CmnMng> mng;
    static inline std::string UUID;
    static inline bool processFlag = false;
};

}  // namespace tr
