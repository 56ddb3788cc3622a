/*
 * Turns the world, or a frame from source_ when that is set, into PNG files. capture() only queues
 * paths; frameDrawn() then grabs one frame for the whole queue and writes it to each path, on
 * tasks of their own when background_ is set. The tasks' futures stay in writing_ until collect()
 * takes their results, which keeps logging and the written list on the calling thread. saveFrame()
 * grabs and writes before it returns.
 */
#include "platform/sdl/SdlScreenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Recorders.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"

namespace tr {

SdlScreenshooter::SdlScreenshooter(World& world) : world_(world) { sdlMediaInit(); }

SdlScreenshooter::~SdlScreenshooter() {
    // Waits for the writes still running, so their failures are logged too.
    collect(true);
    releaseTarget();
}

// The drawer uses the renderer and the renderer draws into the surface, so they go in that order.
void SdlScreenshooter::releaseTarget() {
    drawer_.reset();
    renderer_.reset();
    surface_.reset();
}

std::string SdlScreenshooter::resolve(const std::string& name, const std::string& dataDir, const std::string& cacheDir) {
    return screenshotPath(name, dataDir, cacheDir);
}

// True means queued, not saved: the outcome shows later in the written list or the log.
bool SdlScreenshooter::capture(const std::string& name) {
    const auto& d = services().device;
    pending_.push_back(resolve(name, d.dataDir, d.cacheDir));
    return true;
}

bool SdlScreenshooter::ensureTarget(int w, int h) {
    if (surface_ && surface_->w == w && surface_->h == h) return true;
    releaseTarget();
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (surface_) renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    // Catches both failures, since releaseTarget() left renderer_ empty and it stays so without a
    // surface.
    if (!renderer_) {
        releaseTarget();
        return false;
    }
    drawer_ = std::make_unique<WorldRenderer>(renderer_.get());
    return true;
}

bool SdlScreenshooter::grab(FramePixels& out) {
    if (source_) return source_(out);
    int w = world_.screenWidth(), h = world_.screenHeight();
    if (w <= 0 || h <= 0 || !ensureTarget(w, h)) {
        logLine("screenshot: cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " picture: " + SDL_GetError());
        return false;
    }
    // Kept from shot to shot, so a later shot draws only what changed.
    drawer_->draw(world_);
    return readFrame(renderer_.get(), w, h, out);
}

namespace {

// A growing buffer as an SDL_RWops, so the PNG is made in memory and its size known before
// it goes near the disk.
struct MemoryOut {
    std::string bytes;
    // May lie past the end of the bytes after a seek; the next write then fills the gap with
    // zeros.
    size_t at = 0;
};

SDL_RWops* memoryWriter(MemoryOut& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(static_cast<MemoryOut*>(c->hidden.unknown.data1)->bytes.size()); };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        auto* m = static_cast<MemoryOut*>(c->hidden.unknown.data1);
        Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->at) : static_cast<Sint64>(m->bytes.size());
        // SDL_SetError() returns -1, which is how a seek reports failure.
        if (base + offset < 0) return SDL_SetError("seek before the start");
        m->at = static_cast<size_t>(base + offset);
        return static_cast<Sint64>(m->at);
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
        auto* m = static_cast<MemoryOut*>(c->hidden.unknown.data1);
        const size_t len = size * n;
        // Grows only past the end: 4 bytes at position 8 of 33 overwrite in place, while 12 bytes
        // at 33 make it 45.
        if (m->bytes.size() < m->at + len) m->bytes.resize(m->at + len);
        std::memcpy(m->bytes.data() + m->at, p, len);
        m->at += len;
        return n;
    };
    // Frees the SDL_RWops alone; the bytes belong to the caller and are read after the close.
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

// The PNG made in memory, then written aside, checked and renamed; "" on success, else why
// not (the old file untouched, nothing left behind). On a full disk the image library
// reported success with an empty file, which then replaced a good picture.
// A picture of another size than w x h (a window's frame at its own pixel size) is scaled
// to it first. Logs nothing: it also runs on the writer thread.
std::string writePngFile(const FramePixels& px, const std::string& path, int w = 0, int h = 0) {
    // The surface below reads the pixels in place, so the count must match exactly: 320 x 240
    // needs 76800. An empty picture of width 0 passes that test and is caught by the second.
    if (px.argb.size() != static_cast<size_t>(px.width) * px.height || px.width <= 0) return "no picture";
    // "shots/a.png" makes "shots"; a bare name, or a file directly under the root, has no folder
    // to make.
    if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash));
    sdl::SurfacePtr surf(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(px.argb.data()), px.width,
                                                            px.height, 32, px.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!surf) return SDL_GetError();
    if (w > 0 && h > 0 && (w != px.width || h != px.height)) {
        sdl::SurfacePtr sized(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!sized || SDL_SoftStretchLinear(surf.get(), nullptr, sized.get(), nullptr) != 0) return SDL_GetError();
        // Frees the first surface but not its pixels, which belong to px.
        surf = std::move(sized);
    }
    MemoryOut png;
    SDL_RWops* rw = memoryWriter(png);
    if (!rw) return SDL_GetError();
    // The 1 has the library close rw, so it is not freed here.
    if (IMG_SavePNG_RW(surf.get(), rw, 1) != 0) return IMG_GetError();
    surf.reset();
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // An empty or foreign result stops here, before the file at the path is touched.
    if (png.bytes.size() < 8 + 25 || png.bytes.compare(0, 8, kSignature, 8) != 0) return "the encoder made no picture";
    std::string why;
    if (!writeFileAtomic(path, png.bytes, &why)) return why;
    return "";
}

}  // namespace

bool SdlScreenshooter::writePng(const FramePixels& px, const std::string& path, int w, int h) {
    std::string why = writePngFile(px, path, w, h);
    if (!why.empty()) logLine("screenshot: cannot write " + path + ": " + why);
    return why.empty();
}

void SdlScreenshooter::collect(bool wait) {
    for (auto it = writing_.begin(); it != writing_.end();) {
        // A wait of zero seconds only asks whether the task is done; unfinished ones stay for a
        // later call.
        if (!wait && it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        if (std::string why = it->second.get(); why.empty())
            appendBounded(written, it->first);
        else
            logLine("screenshot: cannot write " + it->first + ": " + why);
        it = writing_.erase(it);
    }
}

void SdlScreenshooter::finishWrites() { collect(true); }

void SdlScreenshooter::frameDrawn() {
    collect(false);
    if (pending_.empty()) return;
    auto paths = std::move(pending_);
    // A moved-from container has no promised content, so it is emptied before new requests arrive.
    pending_.clear();
    // The tasks share this one frame, and the last to finish frees it.
    auto px = std::make_shared<FramePixels>();
    // Taken here and copied into the tasks, so they never read world_ from another thread.
    const int w = world_.screenWidth(), h = world_.screenHeight();
    if (!grab(*px)) {
        // The requests are dropped, not tried again on the next frame.
        for (auto& p : paths) logLine("screenshot: no frame for " + p);
        return;
    }
    for (auto& path : paths) {
        if (background_) {
            // The future has to be kept: one from std::async waits for its task when destroyed,
            // which would hold up the frame.
            writing_.emplace_back(path,
                                  std::async(std::launch::async, [px, path, w, h] { return writePngFile(*px, path, w, h); }));
        } else if (writePng(*px, path, w, h)) {
            appendBounded(written, path);
        }
    }
}

// Writes on the calling thread whatever background_ says, so the result is known on return.
bool SdlScreenshooter::saveFrame(const std::string& path) {
    FramePixels px;
    if (!grab(px) || !writePng(px, path, world_.screenWidth(), world_.screenHeight())) return false;
    appendBounded(written, path);
    return true;
}

}  // namespace tr
