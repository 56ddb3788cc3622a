// Screen capture into a PNG file. The game passes a bare file name ("screenshotR.png"),
// which lands in the persistent data folder, or "../Library/Caches/NAME", which lands in
// the temporary cache folder (the folder layout of a phone, where the data folder sits
// beside Library/Caches). An absolute path is used as it is.
#pragma once

#include <string>

namespace tr {

class Screenshooter {
public:
    virtual ~Screenshooter() = default;
    // Saves the current frame; false (with a log line) when it could not be written.
    virtual bool capture(const std::string& path) = 0;
};

}  // namespace tr
