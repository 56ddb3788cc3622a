#include "Embedded.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "HalvernServer.h"
#include "HalvernStore.h"

namespace halvern {

namespace {
// A player's machine keeps a small log: rotated at 4 MiB.
constexpr size_t kEmbeddedLogBytes = 4u * 1024 * 1024;

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Something is there that does not begin as every SQLite file does (an empty file is an
// empty database).
bool notADatabase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[16] = {};
    in.read(head, sizeof head);
    if (in.gcount() == 0) return false;
    return in.gcount() < static_cast<std::streamsize>(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0;
}

// The file is damaged, rather than out of reach: SQLite's words for a file it cannot read
// as a database.
bool damaged(const std::string& path, const std::string& why) {
    return notADatabase(path) || why.find("file is not a database") != std::string::npos ||
           why.find("malformed") != std::string::npos;
}

// Opened and read through once: a damaged file may open and fail only at its first page.
std::unique_ptr<HalvernStore> openAndRead(const std::string& path) {
    auto store = std::make_unique<HalvernStore>(path);
    store->country();
    store->apps();
    store->devices();
    return store;
}

// The file and its journals moved aside under one new name; "" when they could not be.
std::string moveAside(const std::string& path) {
    const std::string base = path + ".corrupt-" + timeStamp();
    std::string dest = base;
    for (int i = 2; exists(dest) && i < 1000; ++i) dest = base + "-" + std::to_string(i);
    if (exists(dest) || std::rename(path.c_str(), dest.c_str()) != 0) return "";
    for (const char* journal : {"-wal", "-shm", "-journal"})
        if (exists(path + journal)) std::rename((path + journal).c_str(), (dest + journal).c_str());
    return dest;
}
}  // namespace

std::unique_ptr<HalvernStore> EmbeddedServer::openStore(const std::string& dbPath) {
    database_ = {};
    std::string why;
    try {
        return openAndRead(dbPath);
    } catch (const std::exception& e) {
        why = e.what();
    }
    // A damaged file is kept beside a new one, seeded as on a first start.
    if (damaged(dbPath, why)) {
        if (std::string aside = moveAside(dbPath); !aside.empty()) {
            try {
                auto store = openAndRead(dbPath);
                database_ = {DatabaseState::Reseeded,
                             dbPath + " was damaged (" + why + "): moved to " + aside + ", a new one seeded"};
                return store;
            } catch (const std::exception& e) {
                why += "; a new one could not be made either: " + std::string(e.what());
            }
        } else {
            why += "; it could not be moved aside: " + std::string(std::strerror(errno));
        }
    }
    // A folder that cannot be written (read-only, or a full disk) must not keep the game
    // from its start-up checks: they go to a database in memory, seeded as a new file is.
    auto store = std::make_unique<HalvernStore>(":memory:");
    database_ = {DatabaseState::Memory, "cannot use " + dbPath + " (" + why + "): a database in memory serves this time"};
    return store;
}

// Members are destroyed in reverse order, so the server goes before the log and store it refers
// to. Keep this order.
struct EmbeddedServer::Impl {
    std::unique_ptr<HalvernStore> store;
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<HalvernServer> server;
    std::thread thread;
    int port = 0;
};

EmbeddedServer::EmbeddedServer() = default;

EmbeddedServer::~EmbeddedServer() { stop(); }

int EmbeddedServer::port() const { return impl_ ? impl_->port : 0; }

bool EmbeddedServer::start(const std::string& dbPath, std::string* error, const EmbeddedOptions& options) {
    auto failWith = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (impl_) return failWith("the service server is running already");
    auto impl = std::make_unique<Impl>();
    try {
        impl->store = openStore(dbPath);
    } catch (const std::exception& e) {
        return failWith(e.what());
    }
    if (!options.logPath.empty()) {
        impl->log = std::make_unique<RequestLog>(options.logPath, kEmbeddedLogBytes);
        if (!impl->log->ok()) return failWith("cannot open log " + options.logPath);
    } else {
        impl->log = std::make_unique<RequestLog>([](const std::string&) {});
    }
    ServerOptions serverOptions;
    serverOptions.webRoot = options.webRoot;
    // One player on loopback: one thread serves, and it sleeps while nobody asks.
    serverOptions.threads = 1;
    impl->server = std::make_unique<HalvernServer>(*impl->store, *impl->log, serverOptions);
    std::string bindError;
    impl->port = impl->server->bind("127.0.0.1", options.port, &bindError);
    if (impl->port <= 0) return failWith(bindError);
    HalvernServer* server = impl->server.get();
    impl->thread = std::thread([server] { server->run(); });
    impl_ = std::move(impl);
    return true;
}

void EmbeddedServer::stop() {
    if (!impl_) return;
    impl_->server->stop();
    // The thread uses the server, so it must end before reset destroys it.
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_.reset();
}

}  // namespace halvern
