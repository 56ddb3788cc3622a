#include "platform/sdl/SdlScreenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"

namespace tr {

SdlScreenshooter::SdlScreenshooter(World& world) : world_(world) { sdlMediaInit(); }

SdlScreenshooter::~SdlScreenshooter() {
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::string SdlScreenshooter::resolve(const std::string& name, const std::string& dataDir, const std::string& cacheDir) {
    return screenshotPath(name, dataDir, cacheDir);
}

bool SdlScreenshooter::capture(const std::string& name) {
    const auto& d = services().device;
    return saveFrame(resolve(name, d.dataDir, d.cacheDir));
}

bool SdlScreenshooter::ensureTarget(int w, int h) {
    if (surface_ && surface_->w == w && surface_->h == h) return true;
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    renderer_ = nullptr;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return false;
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
        return false;
    }
    drawer_ = std::make_unique<WorldRenderer>(renderer_);
    return true;
}

bool SdlScreenshooter::saveFrame(const std::string& path) {
    int w = world_.screenWidth(), h = world_.screenHeight();
    if (w <= 0 || h <= 0 || !ensureTarget(w, h)) {
        logLine("screenshot: cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " picture: " + SDL_GetError());
        return false;
    }
    drawer_->draw(world_);
    SDL_RenderPresent(renderer_);
    if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash));
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        logLine("screenshot: cannot write " + path + ": " + IMG_GetError());
        return false;
    }
    written.push_back(path);
    return true;
}

}  // namespace tr
