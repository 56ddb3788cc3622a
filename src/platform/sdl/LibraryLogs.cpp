#include "platform/sdl/LibraryLogs.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Log.h"

namespace tr {
namespace {

void sdlOutput(void*, int category, SDL_LogPriority priority, const char* message) {
    (void)category, (void)priority;
    logLine(std::string("SDL: ") + (message ? message : ""));
}

// ALSA prints its errors (no sound card, a missing plug-in) with fprintf unless it is
// handed a function of this shape.
extern "C" void alsaOutput(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    (void)file, (void)line;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
    va_end(ap);
    std::string out = "ALSA: ";
    if (function) out += std::string(function) + ": ";
    out += text;
    if (err) out += " (error " + std::to_string(err) + ")";
    logLine(out);
}

}  // namespace

void routeLibraryLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    SDL_LogSetOutputFunction(sdlOutput, nullptr);
    // SDL opens the library itself when its ALSA driver starts; opened first here, the
    // handler set now is the one that library keeps. It stays open for the process.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(alsaOutput);
}

}  // namespace tr
