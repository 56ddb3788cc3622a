#include "Embedded.h"

#include <thread>

#include "HalvernServer.h"
#include "HalvernStore.h"

namespace halvern {

namespace {
// A player's machine keeps a small log: rotated at 4 MiB.
constexpr size_t kEmbeddedLogBytes = 4u * 1024 * 1024;
}  // namespace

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
        impl->store = std::make_unique<HalvernStore>(dbPath);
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
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_.reset();
}

}  // namespace halvern
