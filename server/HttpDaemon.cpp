/*
 * Serves HTTP by letting libmicrohttpd's threads read requests and call back into HttpDaemonGlue,
 * which collects each request, passes it to the handler and queues the reply. bind() must succeed
 * before run(), and run() blocks its caller, waking at intervals to sweep out late connections
 * until stop() is asked for. A RequestState carries one request through the callbacks, while
 * tracked_ holds the phase and clock of each open connection under trackMutex_. stateMutex_ guards
 * the run and stop flags; the atomics inFlight_ and draining_ let the final drain see requests the
 * library's threads are still working on.
 */
#include "HttpDaemon.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TextRules.h"

namespace halvern {

namespace {
using Clock = std::chrono::steady_clock;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a signed
// char gives for bytes of 128 and up.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the numeric address without the port. A null address or a family other than IPv4 and IPv6
// yields an empty string, since buf starts out empty.
std::string addressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = "";
    if (!sa) return {};
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return buf;
}

// Requests with a declared body this much over the limit are refused without reading it.
constexpr size_t kDrainBodyBytes = 16u * 1024 * 1024;
}  // namespace

// Made in onUri, handed back by the library through the state pointer of the later callbacks, and
// deleted in onCompleted.
struct HttpDaemon::RequestState {
    HttpRequest request;
    bool started = false;  // headers complete, the handler's first call seen
    bool tooLarge = false;
    bool counted = false;  // in inFlight_
};

// Static functions, because the library takes plain C function pointers; cls brings back the
// HttpDaemon given to MHD_start_daemon. They run on the library's threads, so several may be
// active at once for different connections.
struct HttpDaemonGlue {
    // Runs when the request line is in, before the headers, which is what starts the header
    // deadline. The target is kept here because the URL passed to onAccess has already been
    // decoded and stripped of its query.
    static void* onUri(void* cls, const char* uri, MHD_Connection* c) {
        auto* d = static_cast<HttpDaemon*>(cls);
        auto* rs = new HttpDaemon::RequestState;
        rs->request.target = uri ? uri : "";
        d->setPhase(c, HttpDaemon::Phase::Headers);
        return rs;
    }

    // emplace leaves an existing entry alone, so a repeated header cannot replace the first one.
    // MHD_YES keeps the iteration going.
    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto* headers = static_cast<std::map<std::string, std::string>*>(cls);
        if (key) headers->emplace(lower(key), value ? value : "");
        return MHD_YES;
    }

    // Called several times for one request: first with the headers alone, then once per piece of
    // body, and finally with *uploadSize at 0, when the reply is made. Setting *uploadSize to 0
    // reports a piece as consumed.
    static MHD_Result onAccess(void* cls, MHD_Connection* c, const char*, const char* method, const char*,
                               const char* upload, size_t* uploadSize, void** state) {
        auto* d = static_cast<HttpDaemon*>(cls);
        auto* rs = static_cast<HttpDaemon::RequestState*>(*state);
        if (!rs) return MHD_NO;  // not begun through onUri: cannot happen, refuse rather than guess
        HttpRequest& req = rs->request;
        if (!rs->started) {
            rs->started = true;
            rs->counted = true;
            ++d->inFlight_;
            req.method = method ? method : "";
            size_t q = req.target.find('?');
            // The split comes before decoding, so an encoded %3F stays part of the path instead of
            // starting a query. Without a '?', q is npos and substr takes the whole target.
            req.path = decodePath(std::string_view(req.target).substr(0, q));
            if (q != std::string::npos) req.query = req.target.substr(q + 1);
            MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &req.headers);
            if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
                req.remoteAddr = addressText(info->client_addr);
            d->setPhase(c, HttpDaemon::Phase::Body);
            // A declared body far over the limit is not worth reading: answer and close.
            std::string length = req.header("content-length");
            if (!length.empty()) {
                char* end = nullptr;
                // Text that is no number parses as 0 and is left to the count of received bytes; a
                // number too big for the type becomes the largest value and is refused.
                unsigned long long n = std::strtoull(length.c_str(), &end, 10);
                // With the default 64 KiB limit, a declared 100000 bytes only sets the flag: the
                // body is read, dropped and answered at the end. A declared 20000000 exceeds the
                // 16 MiB drain bound and is answered at once.
                if (n > d->limits_.maxBodyBytes) rs->tooLarge = true;
                if (n > kDrainBodyBytes) return answer(d, c, d->tooLarge_(req), true);
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // Counts what really arrives, which also covers chunked bodies that declare no length.
            // With 60000 bytes held and a limit of 65536, a piece of 6000 sets the flag and frees
            // the buffer; later pieces are discarded.
            if (!rs->tooLarge && req.body.size() + *uploadSize > d->limits_.maxBodyBytes) {
                rs->tooLarge = true;
                req.body.clear();
                req.body.shrink_to_fit();
            }
            if (!rs->tooLarge) req.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // sweep() has no deadline for Replying, so a slow handler does not get its connection shut
        // down.
        d->setPhase(c, HttpDaemon::Phase::Replying);
        if (rs->tooLarge) return answer(d, c, d->tooLarge_(req), true);
        // Nothing may unwind into the library's C code.
        try {
            return answer(d, c, d->handler_(req), false);
        } catch (...) {
            return answer(d, c, {500, "text/plain; charset=utf-8", "Error: internal server error", {}}, true);
        }
    }

    // The body is copied into the response because the reply may be gone before the library has
    // sent it. MHD_NO makes the library drop the connection.
    static MHD_Result answer(HttpDaemon* d, MHD_Connection* c, const HttpReply& reply, bool close) {
        MHD_Response* res = MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                                            MHD_RESPMEM_MUST_COPY);
        if (!res) return MHD_NO;
        if (!reply.contentType.empty()) MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        for (const auto& [name, value] : reply.headers) MHD_add_response_header(res, name.c_str(), value.c_str());
        // While stopping, nobody gets another request in on this connection.
        if (close || d->draining_) MHD_add_response_header(res, MHD_HTTP_HEADER_CONNECTION, "close");
        MHD_Result ok = MHD_queue_response(c, static_cast<unsigned int>(reply.status), res);
        // Releases only this function's reference; a queued response keeps its own until it has
        // been sent.
        MHD_destroy_response(res);
        return ok;
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        auto* d = static_cast<HttpDaemon*>(cls);
        auto* rs = static_cast<HttpDaemon::RequestState*>(*state);
        // A request that ended before its headers were complete was never counted, so decrementing
        // for it would push inFlight_ below zero and end the drain early.
        if (rs && rs->counted) --d->inFlight_;
        delete rs;
        *state = nullptr;
        d->setPhase(c, HttpDaemon::Phase::Idle);
    }

    static void onConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
        auto* d = static_cast<HttpDaemon*>(cls);
        std::lock_guard lock(d->trackMutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            int fd = -1;
            if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                fd = info->connect_fd;
            // Replies are written whole; waiting to fill a packet only adds delay.
            int one = 1;
            if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A new connection starts as Idle, so one that never sends a byte falls under the idle
            // deadline.
            d->tracked_[c] = {fd, HttpDaemon::Phase::Idle, Clock::now()};
        } else {
            d->tracked_.erase(c);
        }
    }
};

HttpDaemon::HttpDaemon(Handler handler, TooLargeHandler tooLarge, HttpLimits limits)
    : handler_(std::move(handler)), tooLarge_(std::move(tooLarge)), limits_(limits) {}

// stop() comes first so that a run() on another thread has left before the members go. After a
// normal run listenFd_ is already -1; the close here serves a socket that was bound but never
// served.
HttpDaemon::~HttpDaemon() {
    stop();
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Takes the first resolved address that can be both bound and listened on; if none can, the error
// tells why the last one failed. An empty host means the wildcard address. The kernel queues
// clients from here on, even before run() starts accepting.
int HttpDaemon::bind(const std::string& host, int port, std::string* error) {
    auto failWith = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return failWith("cannot listen on " + host + ":" + service + ": " + gai_strerror(rc));
    std::string why = "no address";
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Rebinding right after a restart is fine; sharing the port with a live
        // server is not, and SO_REUSEADDR alone does not allow that on Linux.
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, limits_.backlog) != 0) {
            why = errno == EADDRINUSE ? "port " + service + " is in use (is another server running on it?)"
                                      : std::string(std::strerror(errno));
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return failWith("cannot listen on " + host + ":" + service + ": " + why);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // Asks the kernel for the port because a requested port of 0 lets it choose one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    listenFd_ = fd;
    return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

// Does nothing for a connection that is not tracked. With the default 10 seconds, headers that
// take 8 leave the body 2, because entering Body keeps the old start time.
void HttpDaemon::setPhase(MHD_Connection* c, Phase phase) {
    std::lock_guard lock(trackMutex_);
    auto it = tracked_.find(c);
    if (it == tracked_.end()) return;
    // A request's deadline runs from its first line; the body shares it.
    if (phase != Phase::Body) it->second.since = Clock::now();
    it->second.phase = phase;
}

// While draining, connections in Idle or Headers are shut down at once, but one in Body keeps its
// deadline because its request already counts in inFlight_.
void HttpDaemon::sweep() {
    const auto now = Clock::now();
    const auto idle = std::chrono::duration<double>(limits_.idleSeconds);
    const auto header = std::chrono::duration<double>(limits_.headerSeconds);
    std::lock_guard lock(trackMutex_);
    for (auto& [c, t] : tracked_) {
        bool late = false;
        if (t.phase == Phase::Idle) late = draining_ || now - t.since > idle;
        if (t.phase == Phase::Headers) late = draining_ || now - t.since > header;
        if (t.phase == Phase::Body) late = now - t.since > header;
        // The library sees the end of the stream and closes the connection itself;
        // the descriptor stays its own, so there is no race with its reuse.
        if (late && t.fd >= 0) {
            ::shutdown(t.fd, SHUT_RDWR);
            // Marks the connection as dealt with, so later sweeps skip it until onConnection
            // erases the entry.
            t.fd = -1;
        }
    }
}

size_t HttpDaemon::openConnections() {
    std::lock_guard lock(trackMutex_);
    return tracked_.size();
}

bool HttpDaemon::run(std::string* error) {
    {
        std::lock_guard lock(stateMutex_);
        // A stop() that came before run() counts as a normal end and returns true without serving;
        // an unbound socket or a second call returns false.
        if (stopRequested_ || running_ || finished_ || listenFd_ < 0) {
            if (error) *error = listenFd_ < 0 ? "not bound" : "stopped before it ran";
            finished_ = true;
            return stopRequested_;
        }
        running_ = true;
    }
    // Each thread holds its share of the connections; leave descriptors for the database and logs.
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    // A soft limit of 1024 descriptors gives 960 connections, one of 256 or less gives 192, and an
    // unlimited one is capped at a million.
    unsigned connectionLimit =
        static_cast<unsigned>(nofile.rlim_cur > 256 ? std::min<rlim_t>(nofile.rlim_cur - 64, 1000000) : 192);
    const unsigned threads = static_cast<unsigned>(std::max(1, limits_.threads));
    // MHD_USE_ITC is needed for MHD_quiesce_daemon later on. The library's own timeout, 41 seconds
    // of inactivity by default, lies beyond the sweep's deadlines and also covers a client that
    // stops reading its reply.
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr,
        &HttpDaemonGlue::onAccess, this,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listenFd_),
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idleSeconds + limits_.headerSeconds + 1),
        MHD_OPTION_URI_LOG_CALLBACK, &HttpDaemonGlue::onUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &HttpDaemonGlue::onCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &HttpDaemonGlue::onConnection, this,
        MHD_OPTION_END);
    if (!daemon_) {
        if (error) *error = "the HTTP library could not start";
        std::lock_guard lock(stateMutex_);
        running_ = false;
        finished_ = true;
        // Wakes a stop() that is waiting for running_ to clear.
        stateChanged_.notify_all();
        return false;
    }

    std::unique_lock lock(stateMutex_);
    // Wakes every 200 ms or as soon as stop() notifies, so a deadline may be overrun by about that
    // much. The lock is released during the sweep so stop() can set its flag meanwhile.
    while (!stopRequested_) {
        stateChanged_.wait_for(lock, std::chrono::milliseconds(200));
        lock.unlock();
        sweep();
        lock.lock();
    }
    lock.unlock();

    // Stop taking connections, let the requests begun finish, then close the rest.
    draining_ = true;
    MHD_socket quiesced = MHD_quiesce_daemon(daemon_);
    const auto until = Clock::now() + std::chrono::duration<double>(limits_.drainSeconds);
    // Sweeping here closes kept-alive connections as they fall idle. When the time is up
    // MHD_stop_daemon closes the rest, though it still waits for a handler that is running.
    while (inFlight_ > 0 && Clock::now() < until) {
        sweep();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    // Only now: the daemon's thread may still hold the quiesced socket in its epoll set
    // until it stops, and a socket closed under it makes the library abort the process.
    if (quiesced != MHD_INVALID_SOCKET) {
        ::close(quiesced);
        listenFd_ = -1;
    }

    lock.lock();
    running_ = false;
    finished_ = true;
    stateChanged_.notify_all();
    return true;
}

// The flag stays set, so a run() that begins later returns at once. If none is running, the wait
// ends immediately.
void HttpDaemon::stop() {
    std::unique_lock lock(stateMutex_);
    stopRequested_ = true;
    stateChanged_.notify_all();
    stateChanged_.wait(lock, [&] { return !running_; });
}

}  // namespace halvern
