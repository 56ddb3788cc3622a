// Screenshots as PNG files. A capture is taken from the frame once it is drawn (as the
// player saw it): the window's own frame when there is one (scaled to the device's screen
// size where the window draws at another), else a frame drawn here by a software renderer
// at the device's screen size. The file is encoded and written off the
// main thread when asked to (the window), so the game never waits for it; either way it
// is made in memory, written to a temporary file beside it, its size and flush checked,
// and renamed only when whole, so a reader never sees half a picture and a full disk
// never replaces a good one.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/Screenshot.h"
#include "platform/sdl/SdlPtr.h"

namespace tr {

class World;
class WorldRenderer;
struct FramePixels;

class SdlScreenshooter : public Screenshooter {
public:
    explicit SdlScreenshooter(World& world);
    // Waits for files still being written.
    ~SdlScreenshooter() override;

    // A bare name lands in the data folder, "../Library/Caches/NAME" in the cache folder
    // (services().device), an absolute path stays as it is. The picture is the frame being
    // made now, written once it is drawn (frameDrawn()).
    bool capture(const std::string& name) override;
    // The current frame into exactly this path (folders made), written before returning.
    bool saveFrame(const std::string& path) override;
    void frameDrawn() override;
    // Where capture(name) writes.
    static std::string resolve(const std::string& name, const std::string& dataDir, const std::string& cacheDir);

    // Where frames come from (the window's drawn frame); unset, they are drawn here.
    void setFrameSource(std::function<bool(FramePixels&)> source) { source_ = std::move(source); }
    // Captures are encoded and written on a thread of their own.
    void setWriteInBackground(bool on) { background_ = on; }
    // Waits until every capture asked for so far is on disk.
    void finishWrites();
    // Writes the pixels as a PNG to path (scaled to w x h when given and different): to a
    // temporary file beside it, renamed over it when complete; on any failure the old file
    // stays, nothing is left behind and the reason is logged.
    static bool writePng(const FramePixels& pixels, const std::string& path, int w = 0, int h = 0);

    // Every file written, in order (tests; the latest kRecordLimit).
    std::vector<std::string> written;

private:
    bool grab(FramePixels& out);
    bool ensureTarget(int w, int h);
    // The drawing target and what was drawn into it, dependents first.
    void releaseTarget();
    void collect(bool wait);

    World& world_;
    std::function<bool(FramePixels&)> source_;
    bool background_ = false;
    std::vector<std::string> pending_;
    std::vector<std::pair<std::string, std::future<std::string>>> writing_;  // path, why it failed
    sdl::SurfacePtr surface_;
    sdl::RendererPtr renderer_;               // draws into surface_
    std::unique_ptr<WorldRenderer> drawer_;  // its textures belong to renderer_
};

}  // namespace tr
