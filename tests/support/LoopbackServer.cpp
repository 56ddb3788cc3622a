/*
 * Answers HTTP requests on a loopback socket so that tests can script replies and inspect what was
 * sent. The constructor binds, listens and only then starts the accept loop, which hands each
 * connection to a worker that reads one request, records it, runs the matching handler and writes
 * the reply. Handlers, recorded requests and the worker list are shared under one mutex, while an
 * atomic stop flag ends the loops. Sockets are polled or read with short timeouts so that this
 * flag is noticed soon.
 */
#include "support/HttpHead.h"
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tr::test {
namespace {

// Returns a bound socket that is not yet listening; the caller owns it and must close it. On
// failure it throws and leaves no descriptor open.
int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    // Port 0 let the system choose, so the real number has to be read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// One send may take only part of the data, so it loops over the rest. MSG_NOSIGNAL turns a client
// that hung up into a false return instead of a SIGPIPE, which would by default end the test
// process.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string standardReason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

// Splits on '&' and '=' before decoding, so an encoded %26 or %3D stays inside its name or value.
// "a=1&b" gives ("a", "1") and ("b", ""); an empty body gives no pairs.
std::vector<std::pair<std::string, std::string>> LoopbackServer::Request::form() const {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
        size_t amp = body.find('&', pos);
        std::string_view part(body.data() + pos, (amp == std::string::npos ? body.size() : amp) - pos);
        size_t eq = part.find('=');
        if (eq == std::string_view::npos) out.emplace_back(decode(part), "");
        else out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

std::string LoopbackServer::decode(std::string_view s) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            // "%2F" becomes 2 * 16 + 15 = 47, which is '/'. A '%' without two hex digits after it
            // is kept as it stands.
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

LoopbackServer::LoopbackServer() {
    listenFd_ = bindLoopback(port_);
    if (::listen(listenFd_, 128) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    // Started last, since the thread uses the listening socket at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // The acceptor is joined first, so no worker can be added once the list is taken below.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers = std::move(workers_);
    }
    // Joined without the mutex, because a worker may still need it to record its request.
    for (auto& t : workers) t.join();
    ::close(listenFd_);
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[method + " " + path] = std::move(handler);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackServer::Request> LoopbackServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int LoopbackServer::closedPort() {
    int port = 0;
    int fd = bindLoopback(port);
    ::close(fd);
    return port;
}

// Sleeps in 5 ms slices so that a long reply delay can't hold up the destructor; false means the
// server is stopping.
bool LoopbackServer::sleepUnlessStopped(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
}

void LoopbackServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // Waits at most 20 ms, so stop_ is checked again even when nobody connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::serve(int fd) {
    // A recv gives up after 100 ms, which lets readMore look at stop_ and the deadline again.
    timeval tv{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // One limit of 10 s for reading the whole request, not for each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string data;
    auto readMore = [&]() -> bool {
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            char buf[8192];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                data.append(buf, static_cast<size_t>(n));
                return true;
            }
            if (n == 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        }
        return false;
    };
    size_t headerEnd;
    // Searches all the data again after each read, so a blank line split between two reads is
    // still found.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore()) return;
    }
    Request req;
    const HttpHead head = parseHttpHead(std::string_view(data).substr(0, headerEnd));
    const std::string& first = head.firstLine;
    // The target lies between the first and last space: "GET /a?b=1 HTTP/1.1" gives path "/a" and
    // query "b=1". With fewer than two spaces the connection closes unanswered.
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    req.method = first.substr(0, sp1);
    std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    // When a field name repeats, the last value wins.
    for (const auto& [name, value] : head.fields) req.headers[name] = value;
    size_t length = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
    size_t bodyStart = headerEnd + 4;
    // Part or all of the body may have arrived along with the head, so only the remainder is read.
    while (data.size() < bodyStart + length) {
        if (!readMore()) return;
    }
    req.body = data.substr(bodyStart, length);

    // The handler is copied out and called without the lock, so it may itself call on() or
    // received(), and slow handlers don't block other connections.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so requests that end in 404 or a delayed reply are
        // listed too.
        received_.push_back(req);
        if (auto it = handlers_.find(req.method + " " + req.path); it != handlers_.end()) handler = it->second;
    }
    Response res;
    if (handler) res = handler(req);
    else res = Response{404, "Not Found", "no such page"};
    if (res.delaySeconds > 0 && !sleepUnlessStopped(res.delaySeconds)) return;

    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " +
                      (res.reason.empty() ? standardReason(res.status) : res.reason) + "\r\n";
    out += "Content-Type: " + res.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    // Each connection carries one request; the worker closes the socket once serve returns.
    out += "Connection: close\r\n\r\n";
    out += res.body;
    sendAll(fd, out);
}

}  // namespace tr::test
