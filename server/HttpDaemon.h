// Event-driven HTTP/1.1 serving on libmicrohttpd. One thread of ours listens,
// holds each new connection until its first request head is whole and checked,
// and keeps the deadlines; a few library threads, each with its own epoll set,
// serve the connections from there. A slow or idle client costs its buffers,
// never a thread, and nothing wakes while nothing happens. stop() closes the
// listening sockets at once, answers what has been received and then ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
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
    std::string remoteAddr;  // the peer of the connection
    // When the request line had arrived.
    std::chrono::steady_clock::time_point received{};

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
    // From a request's first byte to its last header line; the body shares the
    // deadline. On a kept-alive connection the first byte is seen up to a second
    // late (a quarter of this when shorter), and bytes that came within 20 ms of the
    // last reply count from the request line.
    double headerSeconds = 10;
    // A connection with no request begun (new, or kept alive after a reply) is closed after this.
    double idleSeconds = 30;
    // On stop, requests received get this long to be answered.
    double drainSeconds = 3;
    int threads = 4;
    int backlog = 1024;
    // Longest request line and headers together.
    size_t maxHeadBytes = 16 * 1024;
};

// What the framing of a request head says: 0 when it may be served, else the
// status to refuse it with and why.
struct HeadVerdict {
    int status = 0;
    std::string why;
    bool complete = false;  // the head's blank line was there
    size_t headBytes = 0;   // up to and including that line
};

// Checks a request head as received (request line, header lines, the blank
// line) against HTTP/1.1's message framing: a token method, an origin-form (or
// absolute, or "*") target, HTTP/1.0 or 1.1, well-formed header lines, one Host,
// one Content-Length value, only "chunked" as a transfer coding and never both.
// A head without its blank line yet is incomplete, not wrong, unless it is
// already longer than maxHeadBytes or its request line is already bad.
HeadVerdict checkRequestHead(std::string_view bytes, size_t maxHeadBytes);

// The same rules on a head the library has parsed already.
HeadVerdict checkParsedRequest(std::string_view method, std::string_view target, std::string_view version,
                               const std::vector<std::pair<std::string, std::string>>& headers);

class HttpDaemon {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    // Called for a request with a body over the limit; the reply is sent and the connection closed.
    using TooLargeHandler = std::function<HttpReply(const HttpRequest&)>;
    // Told of a request refused for its framing (what of it could be read) and the status sent.
    using RefusedHandler = std::function<void(const HttpRequest&, int status)>;

    HttpDaemon(Handler handler, TooLargeHandler tooLarge, HttpLimits limits);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    void onRefused(RefusedHandler refused) { refused_ = std::move(refused); }

    // Creates a listening socket on every address host names (localhost: 127.0.0.1
    // and ::1), all on one port. Returns the bound port, or -1 with the reason in
    // *error. A port another process listens on is refused (no port sharing).
    int bind(const std::string& host, int port, std::string* error);
    // Serves until stop(); false when serving could not start.
    bool run(std::string* error = nullptr);
    // Safe from any thread and any number of times, before, during or after run();
    // returns once run() has finished, when it had begun. A run() that starts after
    // a stop still takes and answers what is waiting, then ends.
    void stop();

    // Connections open now, for tests and metrics.
    size_t openConnections();
    bool draining() const { return draining_; }

private:
    enum class Phase { Idle, Headers, Body, Replying };
    struct Tracked {
        int fd = -1;
        Phase phase = Phase::Idle;
        std::chrono::steady_clock::time_point since;
        // The request under way, or to come, has sent bytes and its deadline runs from
        // the first of them (the first of a connection: as our accept loop saw it).
        bool begun = true;
        uint64_t idleTimes = 0;  // names the idle time a look at the socket was for
        std::chrono::steady_clock::time_point lookAt;  // idle: when to look for a request begun
    };
    // A connection not yet handed to the library: its first head is still coming,
    // or it was refused and is being closed gently.
    struct Fresh;
    struct RequestState;

    friend struct HttpDaemonGlue;  // the library's callbacks

    void setPhase(MHD_Connection* c, Phase phase);
    // With trackMutex_ held, after a connection opened or closed: the peak, and a
    // trim of the allocator once a flood has ebbed.
    void countOpenLocked(bool opened);
    void wake();
    // A socket the library is done with, after a reply of ours: our loop reads and
    // drops what still comes for a while, then closes it (from any thread).
    void lingerLater(int fd);
    void takeLingering();
    // With trackMutex_ held: the deadline loop looks again by t at the latest.
    void wantCheckByLocked(std::chrono::steady_clock::time_point t);
    void acceptAll();
    void readFresh(int fd);
    void refuseFresh(Fresh& f, const HeadVerdict& v, std::string_view head);
    void closeFresh(int fd);
    // Idle kept-alive connections due a look: has the next request begun?
    std::chrono::steady_clock::duration lookEvery() const;
    void lookForRequestsBegun(std::chrono::steady_clock::time_point now);
    // Closes what is past its deadline; returns when the next deadline falls.
    std::chrono::steady_clock::time_point enforceDeadlines();
    void closeListeners();

    Handler handler_;
    TooLargeHandler tooLarge_;
    RefusedHandler refused_;
    HttpLimits limits_;
    std::vector<int> listenFds_;
    MHD_Daemon* daemon_ = nullptr;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::unordered_map<int, Fresh*> fresh_;  // only run()'s thread touches it
    std::chrono::steady_clock::time_point acceptPausedUntil_{};

    std::mutex trackMutex_;
    std::unordered_map<MHD_Connection*, Tracked> tracked_;
    std::vector<int> lingering_;  // for lingerLater, until run()'s thread takes them
    // First-byte times of heads handed to the library, until it reports the connection.
    std::unordered_map<int, std::chrono::steady_clock::time_point> handedOver_;
    std::chrono::steady_clock::time_point nextCheck_ = std::chrono::steady_clock::time_point::max();
    size_t peakConnections_ = 0;
    bool floodTail_ = false;  // trimmed as a flood ebbed; once more when it is all gone
    // When to hand the memory of a flood back to the system; max() when not due.
    std::chrono::steady_clock::time_point trimAt_ = std::chrono::steady_clock::time_point::max();
    std::atomic<size_t> freshCount_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<bool> draining_{false};

    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stopRequested_ = false;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace halvern
