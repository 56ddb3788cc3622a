// A loopback service server whose replies let the start-up checks pass, so the title
// releases its start control: for whole-app flow tests.
#pragma once

#include <string>

#include "support/LoopbackServer.h"

namespace tr::test {

// Registers two routes on its own LoopbackServer as soon as it is built; url() is the base address
// to give the app. The GET route always answers JP, while the POST route picks its JSON by the
// form field Mode: an empty list for CommonInfo, two entries with maintenance off for Property,
// and null for anything else.
class HealthyService {
public:
    HealthyService() {
        server.on("GET", "/appli/ipcheck_v2.php",
                  [](const LoopbackServer::Request&) { return LoopbackServer::Response(200, "OK", "JP"); });
        server.on("POST", "/appli/AppProperty/mysql_GetData.php", [](const LoopbackServer::Request& r) {
            std::string mode;
            // If Mode occurs more than once, the last one counts.
            for (auto& [k, v] : r.form())
                if (k == "Mode") mode = v;
            LoopbackServer::Response res(200, "OK", "null");
            res.contentType = "application/json";
            if (mode == "CommonInfo") res.body = "[]";
            if (mode == "Property")
                res.body = R"([{"Bundle":"All","Maintenance":"false"},)"
                           R"({"Bundle":"com.halvern.tamblereversi","AndroidID":"com.halvern.tamblereversi",)"
                           R"("AndroidVer":"1.0.0","iOSID":"com.halvern.tamblereversi","iOSVer":"1.0.0",)"
                           R"("ReviewVer":"1.0.0","Maintenance":"false"}])";
            return res;
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    LoopbackServer server;
};

}  // namespace tr::test
