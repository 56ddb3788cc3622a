// The HTTP side: the four start-up requests of the app and its web pages.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace halvern {

class HalvernStore;
class WebRoot;

// One line per request, from many threads.
class RequestLog {
public:
    explicit RequestLog(std::ostream& out);
    // Each line goes to sink, one call at a time.
    explicit RequestLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
    void write(const std::string& line);

private:
    std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
};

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
    // Safe from any thread, before, during or after run().
    void stop();

private:
    void routes();
    void handleMode(const httplib::Request& req, httplib::Response& res);
    void handlePage(const std::string& folder, const std::string& name, const std::string& lang,
                    httplib::Response& res);

    HalvernStore& store_;
    RequestLog& log_;
    ServerOptions options_;
    std::unique_ptr<WebRoot> webRoot_;
    std::unique_ptr<httplib::Server> http_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace halvern
