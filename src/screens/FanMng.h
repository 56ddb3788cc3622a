// A component with no fields and no operations; kept so scenes that carry it still load.
#pragma once

#include "platform/Component.h"

namespace tr {

class FanMng : public Component {};

}  // namespace tr
