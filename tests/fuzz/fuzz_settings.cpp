// The per-app settings file as found beside the program or named by --config: any bytes
// are refused with a message or read into settings a run can use (every required key
// there and not empty, a numeric version, service and site addresses the client can ask).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/Settings.h"
#include "platform/Http.h"
#include "platform/Services.h"
#include "support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tr::test::TempDir tmp("tr-fuzz-settings-");
    static const std::string file = tmp.str() + "/app.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tr::AppOptions opts;
    tr::AppConfig config;
    tr::DeviceInfo device;
    std::string error;
    if (!tr::loadSettings(opts, file, config, device, error)) {
        if (error.empty() || error.find(file) == std::string::npos) std::abort();  // says what and where
        return 0;
    }
    for (const std::string* v : {&config.bundle, &config.path, &config.storeUrl, &config.shareLink, &device.appId,
                                 &device.appVersion})
        if (v->empty()) std::abort();
    if (device.appVersion.find_first_not_of("0123456789.") != std::string::npos) std::abort();
    for (const std::string* url : {&config.serviceUrl, &config.siteUrl})
        if (!url->empty() && !tr::isServerAddress(*url)) std::abort();
    return 0;
}
