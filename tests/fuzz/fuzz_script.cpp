// Script files given with --script: any bytes are refused with the line and the reason, or
// read into commands that can run as they are (waits within a day, taps on finite points,
// known keys, shots with a file name).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Script.h"
#include "platform/Focus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tr::ScriptCommand> script;
    std::string error;
    if (!tr::parseScript(text, script, error)) {
        if (error.empty() || !std::isdigit(static_cast<unsigned char>(error[0]))) std::abort();  // "LINE: why"
        return 0;
    }
    int last = 0;
    for (const tr::ScriptCommand& c : script) {
        if (c.line <= last) std::abort();
        last = c.line;
        switch (c.kind) {
        case tr::ScriptCommand::Wait:
            if (!std::isfinite(c.seconds) || c.seconds < 0 || c.seconds > 24 * 60 * 60) std::abort();
            break;
        case tr::ScriptCommand::TapPoint:
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) std::abort();
            break;
        case tr::ScriptCommand::Key:
        case tr::ScriptCommand::KeyBack:
            if (!tr::navKeyFromName(c.arg)) std::abort();
            break;
        case tr::ScriptCommand::TapName:
        case tr::ScriptCommand::Shot:
            if (c.arg.empty() || c.arg.find('\0') != std::string::npos) std::abort();
            break;
        case tr::ScriptCommand::Quit: break;
        }
    }
    return 0;
}
