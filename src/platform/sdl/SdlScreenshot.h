// Screenshots as PNG files, drawn by a software renderer at the device's screen size, so
// they work the same with a window or without one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Screenshot.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace tr {

class World;
class WorldRenderer;

class SdlScreenshooter : public Screenshooter {
public:
    explicit SdlScreenshooter(World& world);
    ~SdlScreenshooter() override;

    // A bare name lands in the data folder, "../Library/Caches/NAME" in the cache folder
    // (services().device), an absolute path stays as it is.
    bool capture(const std::string& name) override;
    // Draws the world as it is now and writes it to exactly this path (folders made).
    bool saveFrame(const std::string& path) override;
    // Where capture(name) writes.
    static std::string resolve(const std::string& name, const std::string& dataDir, const std::string& cacheDir);
    // Every file written, in order (tests).
    std::vector<std::string> written;

private:
    bool ensureTarget(int w, int h);
    World& world_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<WorldRenderer> drawer_;
};

}  // namespace tr
