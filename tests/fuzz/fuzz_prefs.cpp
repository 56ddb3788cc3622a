// The preference file as found on disk: any bytes must load (or be moved aside) without
// a crash, and whatever loads must survive a save and a reload unchanged.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Log.h"
#include "platform/Prefs.h"
#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder for the whole run, removed when the program ends.
    static const tr::test::TempDir tmp("tr-fuzz-prefs-");
    static const std::string dir = (tr::setLogToStderr(false), tmp.str());
    for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    {
        std::ofstream out(dir + "/prefs.json", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tr::PrefStore first(dir);
    std::string text = first.serialize();
    if (!first.save()) std::abort();
    tr::PrefStore second(dir);
    if (second.serialize() != text) std::abort();
    return 0;
}
