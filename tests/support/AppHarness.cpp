/*
 * Boots the real app in-process on temporary folders and drives it frame by frame, and writes
 * throw-away assets for tests that bring their own. The constructor and restart() both go through
 * boot(), which builds the command line afresh from the defaults and the stored arguments. Input
 * calls queue their taps in the app and then run one frame, which is what delivers them.
 */
#include "support/AppHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <stdexcept>

#include "platform/sdl/SdlPtr.h"

namespace tr::test {

std::string closedLoopbackUrl() {
    // A port the system just handed out and we closed again: nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Used only when no socket could be made or bound, or its port not read back. The zeroed
    // sin_port below asks the system to pick a free port.
    int port = 9;
    if (fd >= 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(fd);
    }
    return "http://127.0.0.1:" + std::to_string(port);
}

AppHarness::AppHarness(std::vector<std::string> args) : log_(std::make_unique<LogCapture>()), args_(std::move(args)) {
    dataDir_ = root_.folder("data");
    cacheDir_ = root_.folder("cache");
    boot();
}

// The app shuts down first, while the log capture and the temporary folders it uses still exist.
AppHarness::~AppHarness() { app_.reset(); }

void AppHarness::boot() {
    std::vector<std::string> all = {"--headless",
                                    "--data-dir", dataDir_,
                                    "--cache-dir", cacheDir_,
                                    "--assets", TR_BINARY_DIR "/assets",
                                    "--config", TR_BINARY_DIR "/config/app.json",
                                    "--service-url", closedLoopbackUrl(),
                                    "--seed", "1"};
    // Appended last so that an option given by the test comes after the default it replaces.
    all.insert(all.end(), args_.begin(), args_.end());
    AppOptions opts;
    std::string err;
    if (!parseCommandLine(all, opts, err)) throw std::runtime_error("harness arguments: " + err);
    app_ = std::make_unique<App>(opts, TR_BINARY_DIR);
    if (app_->boot() != 0) throw std::runtime_error("app did not boot: " + app_->error());
}

bool AppHarness::runUntil(const std::function<bool()>& pred, double maxSeconds) {
    // The limit is in virtual time, so it does not depend on the machine's speed. The predicate is
    // tested before the first frame: a condition that already holds costs no frame.
    double end = world().time() + maxSeconds;
    while (!pred()) {
        if (world().time() >= end || app_->ended()) return pred();
        app_->frame();
    }
    return true;
}

bool AppHarness::tap(const std::string& name) {
    if (!app_->tap(name)) return false;
    app_->frame();
    return true;
}

bool AppHarness::tapBurst(std::initializer_list<std::string> names) {
    // All names are resolved before the first tap is queued, so a missing one returns false with
    // nothing left pending.
    std::vector<std::pair<float, float>> points;
    for (auto& n : names) {
        float x, y;
        if (!app_->screenPointOf(n, x, y)) return false;
        points.emplace_back(x, y);
    }
    for (auto [x, y] : points) app_->tapAt(x, y);
    app_->frame();
    return true;
}

void AppHarness::tapAt(float x, float y) {
    app_->tapAt(x, y);
    app_->frame();
}

void AppHarness::back() {
    app_->back();
    app_->frame();
}

// The log capture and folders are kept, so one log spans both runs.
void AppHarness::restart() {
    app_.reset();  // quits the normal way and writes the preferences
    boot();
}

void TempAssets::writeJson(const std::string& name, const Json& json) {
    std::filesystem::path p = std::filesystem::path(dir_.path()) / (name + ".json");
    // Names may contain folders, as in scenes/Boot, so these are created first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << json.dump(2);
}

void TempAssets::writeSprite(const std::string& name, int w, int h, Color32 c) {
    std::filesystem::path p = std::filesystem::path(dir_.path()) / (name + ".png");
    std::filesystem::create_directories(p.parent_path());
    sdl::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) throw std::runtime_error("cannot make a surface");
    // SDL_FillRect writes the pixels without blending, so the colour's alpha reaches the PNG
    // unchanged.
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    const int rc = IMG_SavePNG(s.get(), p.string().c_str());
    if (rc != 0) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace tr::test
