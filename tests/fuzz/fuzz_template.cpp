// Screen templates are our own data, but a broken one must fail with a message, never
// crash or leave a half-built tree behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (tr::setLogToStderr(false), true);
    (void)quiet;
    auto json = tr::parseJson(std::string(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    tr::World world;
    world.useVirtualClock(1.0 / 60);
    world.assets().addTemplate("scenes/Fuzz", *json);
    try {
        world.instantiate("scenes/Fuzz");
        world.frame();
    } catch (const tr::TemplateError&) {
        if (!world.roots().empty()) std::abort();
    }
    return 0;
}
