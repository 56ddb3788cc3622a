// What the two shares hand the share sheet: the messages, and the completion share's
// screenshot (the result's is the game's, GmMng::resultShotPath).
#pragma once

#include <string>

#include "platform/Services.h"

namespace tr {

// The result of a game on `stage` (0..15) with both stone counts, and the stage's stored
// count of opened squares after the result screen's merge.
std::string resultShareMessage(int stage, int player, int opponent, int openCnt);
// A complete stage's picture.
std::string compShareMessage(int stage);

// The completed picture's screenshot; both empty where no capture is made (desktop).
std::string compShotCaptureName(const DeviceInfo& device);
std::string compShotPath(const DeviceInfo& device);

}  // namespace tr
