// The in-app web page viewer.
#pragma once

#include <string>

#include "platform/Engine.h"

namespace tr {

class HVWebViewMng : public Component {
public:
    static inline std::string type;
    static inline std::string title;
    static inline std::string page;
    void Init();
};

}  // namespace tr
