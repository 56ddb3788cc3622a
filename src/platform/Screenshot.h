// Screen capture into a PNG file. The game passes a bare file name ("screenshotR.png"),
// which lands in the persistent data folder, or "../Library/Caches/NAME", which lands in
// the temporary cache folder (the folder layout of a phone, where the data folder sits
// beside Library/Caches). An absolute path is used as it is.
#pragma once

#include <string>

#include "platform/Paths.h"

namespace tr {

// Where a capture by this name lands: a bare name in the data folder, "../Library/Caches/NAME"
// in the cache folder (on a phone Library/Caches sits beside the data folder), an absolute
// path as it is.
inline std::string screenshotPath(const std::string& name, const std::string& dataDir, const std::string& cacheDir) {
    static const std::string kCachePrefix = "../Library/Caches/";
    if (!name.empty() && name[0] == '/') return name;
    if (name.rfind(kCachePrefix, 0) == 0) return joinPath(cacheDir, name.substr(kCachePrefix.size()));
    return joinPath(dataDir, name);
}

class Screenshooter {
public:
    virtual ~Screenshooter() = default;
    // Saves the frame being made now, once it is drawn (frameDrawn()); false (with a log
    // line) when it cannot be taken.
    virtual bool capture(const std::string& path) = 0;
    // The frame is complete: the captures asked for during it are taken now.
    virtual void frameDrawn() {}
    // Draws the current frame into exactly this path (script mode's shots).
    virtual bool saveFrame(const std::string& path) { return capture(path); }
};

}  // namespace tr
