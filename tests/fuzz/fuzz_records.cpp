// Stored progress records as found in the preference store: any text must load without
// a crash, start-up never writes over the record or its count, and every loaded flag is
// 0 or 1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/DataMng.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (tr::setLogToStderr(false), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    tr::PrefStore prefs;  // memory only
    prefs.setString("recOpenPoint3", text);
    prefs.setInt("recOpenCnt3", 7);
    tr::Services svc;
    svc.prefs = &prefs;
    tr::setServices(&svc);
    {
        tr::World world;
        world.createObject("DataMng")->addComponent<tr::DataMng>();
        const auto& row = tr::DataMng::openPoint.at(3);
        if (row.size() != 64) std::abort();
        if (prefs.getString("recOpenPoint3") != text) std::abort();
        if (prefs.getInt("recOpenCnt3", -1) != 7) std::abort();
        for (int v : row)
            if (v != 0 && v != 1) std::abort();
    }
    tr::setServices(nullptr);
    return 0;
}
