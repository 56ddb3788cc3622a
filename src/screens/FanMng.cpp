/*
 * Registers a component that has no fields or methods to list.
 */
#include "screens/FanMng.h"

#include "platform/Reflect.h"

namespace tr {

TR_COMPONENT(FanMng) {}

}  // namespace tr
