// What the two shares hand the share sheet: the message and the screenshot's path.
#pragma once

#include <string>

#include "platform/Services.h"

namespace tr {

// The result of a game on `stage` (0..15) with both stone counts, and the stage's stored
// count of opened squares after the result screen's merge.
std::string resultShareMessage(int stage, int player, int opponent, int openCnt);
// A complete stage's picture.
std::string compShareMessage(int stage);

// The result screenshot, taken when the game ends: the name handed to the screen capture
// and where the file then lies.
std::string resultShotCaptureName(const DeviceInfo& device);
std::string resultShotPath(const DeviceInfo& device);
// The completed picture's screenshot; both empty where no capture is made (desktop).
std::string compShotCaptureName(const DeviceInfo& device);
std::string compShotPath(const DeviceInfo& device);

}  // namespace tr
