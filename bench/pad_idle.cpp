// A window at rest with a gamepad connected: CPU and wake-ups while nothing happens, and
// how long a press takes to reach the game. The pad is SDL's virtual joystick: the thread
// that presses it wakes the loop as it does so, as the kernel wakes the pad watcher for a
// real pad's device file. Needs a display (bench/pad_idle.py starts a private Xvfb).
//
//   pad_idle [--seconds S] [--presses N] [--sdl-polls]
// --sdl-polls leaves the reading of pads to SDL (every millisecond while one is open), as
// the window did before it read them itself, for a figure side by side.
#include <SDL.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/World.h"
#include "platform/sdl/Window.h"

namespace {
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Context switches of every thread: each sleep that ends is one.
long long switches() {
    long long n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                n += std::stoll(line.substr(line.find(':') + 1));
    }
    closedir(d);
    return n;
}
}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int presses = 20;
    bool sdlPolls = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--presses" && i + 1 < argc) presses = std::atoi(argv[++i]);
        else if (a == "--sdl-polls") sdlPolls = true;
        else {
            std::fprintf(stderr, "usage: pad_idle [--seconds S] [--presses N] [--sdl-polls]\n");
            return 2;
        }
    }
    tr::setLogToStderr(false);
    tr::World world;
    world.setScreenSize(540, 960);
    tr::AppWindow win;
    std::string err;
    if (!win.open("pad idle", 540, 960, 540, 960, &err)) {
        std::fprintf(stderr, "pad_idle: %s\n", err.c_str());
        return 1;
    }
    if (sdlPolls) SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "1");

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "bench pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        std::fprintf(stderr, "pad_idle: no virtual pad: %s\n", SDL_GetError());
        return 1;
    }
    const SDL_JoystickID padId = SDL_JoystickGetDeviceInstanceID(index);
    static const Uint32 wake = SDL_RegisterEvents(1);
    auto wakeLoop = [] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    };

    std::atomic<long long> pressedAt{0};
    std::vector<double> latencies;
    win.onKey = [&](const std::string& key) {
        if (key != "pad-a") return;
        long long t = pressedAt.exchange(0);
        if (t) latencies.push_back((Clock::now().time_since_epoch().count() - t) / 1e6);
    };
    std::atomic<bool> done{false};
    // The window's loop, as the game runs it at rest: read, then sleep until an event.
    auto loop = [&](double forSeconds) {
        auto end = Clock::now() + std::chrono::duration<double>(forSeconds);
        while (Clock::now() < end && !done) {
            win.pumpEvents(world);
            world.frame(1.0 / 60);
            win.drawIfNeeded(world);
            double left = std::chrono::duration<double>(end - Clock::now()).count();
            win.waitEvents(std::max(left, 0.0));
        }
    };
    loop(1.0);  // the pad is opened, the first frame drawn

    const double cpu0 = cpuSeconds();
    const long long sw0 = switches();
    const auto t0 = Clock::now();
    loop(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    const long long sw = switches() - sw0;

    std::thread presser([&] {
        SDL_Joystick* j = nullptr;
        for (int i = 0; i < presses && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + (i * 37) % 100));
            if (!j) j = SDL_JoystickFromInstanceID(padId);
            if (!j) continue;
            pressedAt = Clock::now().time_since_epoch().count();
            SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
            wakeLoop();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
            wakeLoop();
        }
        done = true;
        wakeLoop();
    });
    loop(presses * 0.4 + 5);
    done = true;
    presser.join();

    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? NAN : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? NAN : latencies.back();
    std::printf("%s: idle %.3f %% of a core, %.1f wake-ups/s over %.1f s; %zu of %d presses, median %.2f ms, "
                "slowest %.2f ms\n",
                sdlPolls ? "SDL reads the pad" : "the loop reads the pad", 100 * cpu / wall, sw / wall, wall,
                latencies.size(), presses, median, worst);
    SDL_JoystickDetachVirtual(index);
    return 0;
}
