// The service server's reading of a request: whatever bytes a client sends, the
// head check gives a verdict, and a head it lets through is routed, its form
// decoded and answered with a status, never a crash. The store is a SQLite file
// seeded once per run.
// The input is a request as sent: head, blank line, body.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "server/HalvernServer.h"
#include "server/HalvernStore.h"
#include "server/TextRules.h"

namespace {

struct Server {
    Server() {
        char dir[] = "/tmp/fuzz-server-request-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        folder = dir;
        store = std::make_unique<halvern::HalvernStore>(folder + "/h.db");
        log = std::make_unique<halvern::RequestLog>([](const std::string&) {});
        server = std::make_unique<halvern::HalvernServer>(*store, *log);
    }
    ~Server() {
        server.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<halvern::HalvernStore> store;
    std::unique_ptr<halvern::RequestLog> log;
    std::unique_ptr<halvern::HalvernServer> server;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server s;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    halvern::HeadVerdict v = halvern::checkRequestHead(bytes, 16 * 1024);
    if (v.status != 0 && v.status != 400 && v.status != 431 && v.status != 501 && v.status != 505) std::abort();
    // The form reader and path decoder on the raw bytes too: they meet bodies no head check saw.
    halvern::parseForm(bytes);
    halvern::decodePath(bytes);
    if (v.status != 0 || !v.complete) return 0;

    halvern::HttpRequest req;
    const std::string head = bytes.substr(0, v.headBytes);
    size_t start = head.find_first_not_of("\r\n");
    size_t lineEnd = head.find('\n', start);
    std::string line = head.substr(start, lineEnd - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t a = line.find(' '), b = line.rfind(' ');
    req.method = line.substr(0, a);
    req.target = line.substr(a + 1, b - a - 1);
    size_t q = req.target.find('?');
    req.path = halvern::decodePath(std::string_view(req.target).substr(0, q));
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    for (size_t at = lineEnd + 1; at < head.size();) {
        size_t nl = head.find('\n', at);
        std::string h = head.substr(at, nl - at);
        at = nl + 1;
        if (!h.empty() && h.back() == '\r') h.pop_back();
        size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        std::string name = h.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace(name, h.substr(colon + 1));
    }
    req.body = bytes.substr(v.headBytes, 64 * 1024);
    req.remoteAddr = "127.0.0.1";
    halvern::HttpReply r = s.server->handle(req);
    if (r.status < 200 || r.status > 599) std::abort();
    return 0;
}
