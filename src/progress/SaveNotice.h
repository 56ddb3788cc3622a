// What the player reads on the notice band when progress cannot reach the disk, by the
// cause the store knows: a full disk, a folder that cannot be written, anything else.
#pragma once

#include <string>

#include "platform/Prefs.h"

namespace tr {

// After a game whose result could not be written.
std::string resultNotSavedText(bool japanese, SaveFailure why);
// At the start, when the data folder takes no file: nothing played will be kept.
std::string progressNotSavedText(bool japanese, SaveFailure why);

}  // namespace tr
