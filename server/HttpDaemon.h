// Event-driven HTTP/1.1 serving on libmicrohttpd: a few threads, each with its own
// epoll set, hold any number of connections; a slow or idle client costs its
// buffers, never a thread. Deadlines close connections that dawdle, and stop()
// lets the requests in flight finish before it closes the rest.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace halvern {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query, still percent-encoded
    std::string path;    // decoded; may hold any byte, NUL included
    std::string query;   // after '?', still encoded
    std::map<std::string, std::string> headers;  // names in lower case; the first of repeated names
    std::string body;
    std::string remoteAddr;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpLimits {
    size_t maxBodyBytes = 64 * 1024;
    // From the first byte of a request (or the end of the previous reply) to its
    // last header line; and the same for the body.
    double headerSeconds = 10;
    // A kept-alive connection with no request begun is closed after this.
    double idleSeconds = 30;
    // On stop, requests in flight get this long to finish.
    double drainSeconds = 3;
    int threads = 4;
    int backlog = 1024;
};

class HttpDaemon {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    // Called for a request with a body over the limit; the reply is sent and the connection closed.
    using TooLargeHandler = std::function<HttpReply(const HttpRequest&)>;

    HttpDaemon(Handler handler, TooLargeHandler tooLarge, HttpLimits limits);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // Creates the listening socket. Returns the bound port, or -1 with the reason
    // in *error. A port another process listens on is refused (no port sharing).
    int bind(const std::string& host, int port, std::string* error);
    // Serves until stop(); false when serving could not start.
    bool run(std::string* error = nullptr);
    // Safe from any thread and any number of times, before, during or after run();
    // returns once run() has finished, when it had begun.
    void stop();

    // Connections open now, for tests and the health answer.
    size_t openConnections();

private:
    enum class Phase { Idle, Headers, Body, Replying };
    struct Tracked {
        int fd = -1;
        Phase phase = Phase::Idle;
        std::chrono::steady_clock::time_point since;
    };
    struct RequestState;

    friend struct HttpDaemonGlue;  // the library's callbacks

    void setPhase(MHD_Connection* c, Phase phase);
    void sweep();

    Handler handler_;
    TooLargeHandler tooLarge_;
    HttpLimits limits_;
    int listenFd_ = -1;
    MHD_Daemon* daemon_ = nullptr;

    std::mutex trackMutex_;
    std::unordered_map<MHD_Connection*, Tracked> tracked_;
    std::atomic<int> inFlight_{0};
    std::atomic<bool> draining_{false};

    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stopRequested_ = false;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace halvern
