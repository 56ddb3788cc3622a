/*
 * Sends one HTTP request at a time over a TCP socket and reads the reply whole before returning
 * it. Get and Post both go through exchange, which opens a connection if none is kept, sends the
 * request, reads up to the blank line and then takes as much body as Content-Length says. The
 * shared state is fd_, where -1 means no connection. A failed exchange closes the socket, so that
 * the rest of a broken reply is never read as the start of the next one. Nothing locks, so a
 * client belongs to one thread at a time.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "support/HttpHead.h"

namespace halvern::test {

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

// A missing header and one with an empty value both give an empty string; has_header tells them
// apart.
std::string TestReply::get_header_value(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool TestReply::has_header(const std::string& name) const { return headers.count(lower(name)) > 0; }

TestClient::~TestClient() { disconnect(); }

std::string TestClient::encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 0x7F index the hex table correctly: 0xC3 gives 12 and 3, hence
    // %C3. A space becomes %20 and a plus %2B.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Takes numeric addresses only: no name is looked up, so "localhost" fails. On failure fd_ is left
// at -1.
bool TestClient::connect() {
    // An IPv4 or an IPv6 address.
    sockaddr_storage ss{};
    socklen_t len = sizeof(sockaddr_in);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, host_.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port_));
    } else if (inet_pton(AF_INET6, host_.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port_));
        len = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    fd_ = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        pollfd p{fd_, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // Writable only means the attempt has ended; SO_ERROR says whether it succeeded. The errno
        // test must come first, before poll can change it.
        if (errno != EINPROGRESS || ::poll(&p, 1, connectSeconds_ * 1000) != 1 ||
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return disconnect(), false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // The limit holds for each single send or recv, not for the whole exchange. It is set here
    // only, so a new read timeout has no effect on a connection already open.
    timeval tv{readSeconds_, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void TestClient::disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TestClient::Result TestClient::Get(const std::string& path, const TestHeaders& headers) {
    return exchange("GET", path, headers, nullptr);
}

TestClient::Result TestClient::Post(const std::string& path, const std::string& body, const std::string& contentType) {
    return exchange("POST", path, {{"Content-Type", contentType}}, &body);
}

TestClient::Result TestClient::exchange(const std::string& method, const std::string& path,
                                        const TestHeaders& headers, const std::string* body) {
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) + "\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // A null body means no length line at all, while an empty one still sends Content-Length: 0.
    if (body) request += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    if (!keepAlive_) request += "Connection: close\r\n";
    request += "\r\n";
    if (body) request += *body;

    // A kept connection the server has closed meanwhile is opened again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = fd_ >= 0;
        if (!reused && !connect()) return std::nullopt;
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // A failed send is not yet the end: the server may have answered before closing, so
            // the reading below decides.
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        std::string in;
        char buf[16384];
        size_t headEnd = std::string::npos;
        bool failed = false;
        // The whole buffer is searched each time, since the blank line may be split between two
        // reads. What follows it is already body.
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                failed = true;
                break;
            }
            in.append(buf, static_cast<size_t>(n));
        }
        if (failed) {
            // This sets fd_ to -1, so the second attempt opens a new connection, counts as not
            // reused and cannot be repeated again.
            disconnect();
            // Only a reused connection that gave nothing back may be retried.
            if (reused && in.empty()) continue;
            return std::nullopt;
        }
        TestReply reply;
        const tr::test::HttpHead head = tr::test::parseHttpHead(std::string_view(in).substr(0, headEnd));
        const std::string& statusLine = head.firstLine;
        // "HTTP/1.1 200" is 12 characters with the code at offset 9; a shorter line has no full
        // code to read.
        if (statusLine.rfind("HTTP/1.", 0) != 0 || statusLine.size() < 12) return disconnect(), std::nullopt;
        reply.status = std::atoi(statusLine.c_str() + 9);
        // Lookups use lower-case names, so parseHttpHead has to deliver them that way.
        for (const auto& [name, value] : head.fields) reply.headers.emplace(name, value);
        size_t length = 0;
        // These replies have no body even when they carry a Content-Length; waiting for one would
        // run into the timeout.
        if (method != "HEAD" && reply.status != 304 && reply.status != 204)
            length = std::stoul(reply.get_header_value("content-length").empty() ? "0"
                                                                                  : reply.get_header_value("content-length"));
        reply.body = in.substr(headEnd + 4);
        while (reply.body.size() < length) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return disconnect(), std::nullopt;
            reply.body.append(buf, static_cast<size_t>(n));
        }
        // Cuts off whatever came beyond the stated length; without a Content-Length the body ends
        // up empty.
        reply.body.resize(length);
        if (!keepAlive_ || lower(reply.get_header_value("connection")) == "close") disconnect();
        return reply;
    }
    return std::nullopt;
}

}  // namespace halvern::test
