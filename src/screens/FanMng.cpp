#include "screens/FanMng.h"

namespace tr {

TR_COMPONENT(FanMng) {}

}  // namespace tr
