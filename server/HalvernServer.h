// The HTTP side: the four start-up requests of the app, its web pages, the
// web game's files and a health answer, on the event-driven HttpDaemon.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "HttpDaemon.h"

namespace halvern {

class HalvernStore;
class WebRoot;

// One line per record, from many threads. Every value in a line is escaped
// (logField), so spaces separate fields and nothing else does.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out);
    // Each line goes to sink, one call at a time.
    explicit RequestLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
    // Appends to the file at path; when it reaches maxBytes it becomes path.1
    // (path.1 becomes path.2, and so on up to keep files) and a new one starts.
    RequestLog(const std::string& path, size_t maxBytes, int keep = 3);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool ok() const { return fd_ >= 0 || sink_; }
    void write(const std::string& line);

private:
    void rotate();

    std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
    std::string path_;
    size_t maxBytes_ = 0;
    int keep_ = 0;
    int fd_ = -1;
    size_t size_ = 0;
};

// Printable ASCII but space and backslash, at most maxLen bytes; anything else as
// \xHH. An empty value is "-".
std::string logField(std::string_view s, size_t maxLen = 200);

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

    // The request handling itself, without the network.
    HttpReply handle(const HttpRequest& req);

private:
    HttpReply route(const HttpRequest& req, std::string& mode);
    HttpReply handleMode(const HttpRequest& req);
    HttpReply handlePage(const std::string& folder, const std::string& name, const std::string& lang);
    HttpReply handleHealth();
    void logRequest(const HttpRequest& req, const std::string& mode, int status);
    void reportError(const std::string& what, const std::string& message);

    HalvernStore& store_;
    RequestLog& log_;
    ServerOptions options_;
    std::unique_ptr<WebRoot> webRoot_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
    HttpDaemon http_;
};

}  // namespace halvern
