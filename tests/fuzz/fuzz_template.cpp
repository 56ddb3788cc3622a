// Screen templates are our own data, but a broken one must fail with a message, never
// crash or leave a half-built tree behind.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (tr::setLogToStderr(false), true);
    (void)quiet;
    // Any depth the parser takes: trees deeper than any template reach the loader, which
    // must refuse them.
    tr::JsonLimits any;
    any.maxDepth = 1 << 20;
    auto json = tr::parseJson(std::string(reinterpret_cast<const char*>(data), size), nullptr, any);
    if (!json) return 0;
    tr::World world;
    world.useVirtualClock(1.0 / 60);
    world.assets().addTemplate("scenes/Fuzz", std::move(*json));
    try {
        world.instantiate("scenes/Fuzz");
        world.frame();
    } catch (const tr::TemplateError&) {
        if (!world.roots().empty()) std::abort();
    }
    return 0;
}
