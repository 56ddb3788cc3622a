// The HTTP side: the four start-up requests of the app, its web pages, the
// web game's files and a health answer, on the event-driven HttpDaemon.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HttpDaemon.h"
#include "Metrics.h"
#include "RequestLog.h"

namespace halvern {

class HalvernStore;
class WebRoot;

inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// Longest accepted value per form field; anything longer is refused.
inline constexpr size_t kMaxModeBytes = 32;
inline constexpr size_t kMaxBundleBytes = 128;
inline constexpr size_t kMaxOsBytes = 16;
inline constexpr size_t kMaxOtherFieldBytes = 1024;
inline constexpr size_t kMaxFormFields = 32;

struct ServerOptions {
    // A built web game served under /play/; empty: none.
    std::string webRoot;
    // Deadlines and threads of the HTTP side.
    double headerSeconds = 10;
    double idleSeconds = 30;
    double drainSeconds = 3;
    int threads = 4;
    // Where the counters go; null: the server keeps its own (metrics()).
    Metrics* metrics = nullptr;
    // Peers whose X-Forwarded-For names the client: addresses or ADDRESS/BITS.
    std::vector<std::string> trustedProxies;
    // /healthz and /readyz wait this long for the database, then say it is not answering.
    double healthSeconds = 1;
};

// Addresses given as text and ADDRESS/BITS ranges, IPv4 and IPv6.
class AddressSet {
public:
    // False, with nothing added, when text is not an address or a range.
    bool add(const std::string& text);
    bool contains(const std::string& address) const;
    bool empty() const { return ranges_.empty(); }

private:
    struct Range {
        int family;
        unsigned char bytes[16];
        int bits;
    };
    std::vector<Range> ranges_;
};

// Asks the store whether the database answers, on a thread of its own, one
// question at a time: a database that hangs holds that thread, never the
// request threads, and the many callers of a busy balancer share one answer.
class HealthProbe {
public:
    explicit HealthProbe(HalvernStore& store) : store_(store) {}
    ~HealthProbe();
    HealthProbe(const HealthProbe&) = delete;
    HealthProbe& operator=(const HealthProbe&) = delete;

    // True when the store said so within waitSeconds; false with the reason otherwise.
    bool check(double waitSeconds, std::string* why);

private:
    void loop();

    HalvernStore& store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    bool asked_ = false;
    bool busy_ = false;
    bool quit_ = false;
    uint64_t answers_ = 0;
    bool lastOk_ = false;
    std::string lastWhy_;
};

class HalvernServer {
public:
    HalvernServer(HalvernStore& store, RequestLog& log, ServerOptions options = {});
    ~HalvernServer();
    HalvernServer(const HalvernServer&) = delete;
    HalvernServer& operator=(const HalvernServer&) = delete;

    // Binds host:port (port 0: the system picks one). Returns the bound port, or -1
    // with the reason in *error when error is not null.
    int bind(const std::string& host, int port, std::string* error = nullptr);
    // Serves until stop(); false when the server could not run.
    bool run();
    // Stops taking connections, lets the requests in flight finish (a few seconds
    // at most) and closes the rest. Safe from any thread, before, during or after
    // run(); returns when run() has ended.
    void stop();

    size_t openConnections() { return http_.openConnections(); }
    Metrics& metrics() { return *metrics_; }

    // The request handling itself, without the network.
    HttpReply handle(const HttpRequest& req);

private:
    // Sets routeName to the route's name for the log and metrics (a fixed, short list).
    HttpReply route(const HttpRequest& req, std::string& mode, const char*& routeName);
    HttpReply handleMode(const HttpRequest& req);
    HttpReply handlePage(const std::string& folder, const std::string& name, const std::string& lang);
    HttpReply handleHealth(bool ready);
    // Where the request came from: the peer, or what a trusted proxy says.
    std::string clientOf(const HttpRequest& req) const;
    // Gives the reply its request id, counts it and writes its log line.
    void finishRequest(const HttpRequest& req, const std::string& mode, const char* route, HttpReply& reply);
    void reportError(const std::string& what, const std::string& message);

    HalvernStore& store_;
    RequestLog& log_;
    ServerOptions options_;
    std::unique_ptr<Metrics> ownMetrics_;
    Metrics* metrics_;
    AddressSet trusted_;
    HealthProbe probe_;
    std::string idPrefix_;
    std::atomic<uint64_t> nextId_{0};
    std::unique_ptr<WebRoot> webRoot_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
    HttpDaemon http_;
};

}  // namespace halvern
