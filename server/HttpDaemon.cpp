#include "HttpDaemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/filter.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "TextRules.h"

namespace halvern {

namespace {
using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNever = Clock::time_point::max();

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

Clock::duration seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

// Requests with a declared body this much over the limit are refused without reading it.
constexpr size_t kDrainBodyBytes = 16u * 1024 * 1024;
// A refused connection is read and dropped this long at most after its reply,
// so that the reply is not lost to a reset.
constexpr double kLingerSeconds = 2;
// After a flood, the memory of its connections goes back to the system once
// this few remain of the peak.
constexpr size_t kTrimPeak = 256;
constexpr size_t kTrimFraction = 8;
constexpr int kTrimDelayMs = 500;
// How often an idle kept-alive connection is looked at for a request begun, at most;
// and how long after a reply data may still be the last request's, to the kernel's
// clock (a few ms a tick).
constexpr double kLookSeconds = 1;
constexpr auto kLastRequestMargin = std::chrono::milliseconds(20);
// At a stop, the handshakes under way get this long to finish before the listening
// socket closes: a round trip on loopback or a LAN is well within it.
constexpr int kHandshakeMs = 20;

bool isTchar(unsigned char c) {
    return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTchar(static_cast<unsigned char>(c)); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

HeadVerdict refuse(int status, std::string why) {
    HeadVerdict v;
    v.status = status;
    v.why = std::move(why);
    return v;
}

// Splits a request line at its two single spaces.
bool splitRequestLine(std::string_view line, std::string_view& method, std::string_view& target,
                      std::string_view& version) {
    size_t a = line.find(' ');
    if (a == std::string_view::npos) return false;
    size_t b = line.find(' ', a + 1);
    if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return false;
    method = line.substr(0, a);
    target = line.substr(a + 1, b - a - 1);
    version = line.substr(b + 1);
    return true;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        case 505: return "HTTP Version Not Supported";
        default: return "Error";
    }
}

std::string httpDate() { return utcTimeText("%a, %d %b %Y %H:%M:%S GMT"); }

// A refusal as we write it ourselves: one header block, then the connection closes.
std::string refusalText(int status, const std::string& why) {
    const std::string body = "Error: " + why;
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\nDate: " + httpDate() +
           "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The library's own error reply for a head it refuses after the request line (a
// Content-Length it cannot read, on a kept-alive connection) repeats its header
// block. It says so in its log first, on the connection's own thread, before it
// makes that reply: we answer there instead (see HttpDaemonGlue::onLibraryLog).
constexpr std::string_view kLibraryError = "Error processing request (HTTP response code is ";
}  // namespace

HeadVerdict checkParsedRequest(std::string_view method, std::string_view target, std::string_view version,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
    if (!isToken(method)) return refuse(400, "malformed request line");
    bool targetOk = !target.empty() && std::none_of(target.begin(), target.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
    if (targetOk) {
        auto startsNoCase = [&](std::string_view p) { return target.size() > p.size() && equalsNoCase(target.substr(0, p.size()), p); };
        targetOk = target[0] == '/' || target == "*" || startsNoCase("http://") || startsNoCase("https://");
    }
    if (!targetOk) return refuse(400, "malformed request target");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        bool shaped = version.size() == 8 && version.substr(0, 5) == "HTTP/" && std::isdigit(static_cast<unsigned char>(version[5])) &&
                      version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7]));
        return shaped ? refuse(505, "HTTP version not supported") : refuse(400, "malformed request line");
    }
    int hosts = 0;
    std::vector<std::string_view> lengths;
    std::vector<std::string> codings;
    for (const auto& [name, value] : headers) {
        if (!isToken(name)) return refuse(400, "malformed header line");
        if (equalsNoCase(name, "host")) ++hosts;
        if (equalsNoCase(name, "content-length")) {
            // Digits only: a list, even of equal values, is refused rather than guessed at.
            std::string_view item = trim(value);
            if (item.empty() || item.size() > 18 ||
                !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refuse(400, "bad Content-Length");
            lengths.push_back(item);
        }
        if (equalsNoCase(name, "transfer-encoding")) {
            std::string_view rest = value;
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view item = trim(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                if (!item.empty()) codings.push_back(lower(std::string(item)));
            }
        }
    }
    if (hosts > 1) return refuse(400, "more than one Host header");
    if (hosts == 0 && version == "HTTP/1.1") return refuse(400, "no Host header");
    for (auto l : lengths) {
        // Leading zeros do not make a different length.
        auto value = [](std::string_view s) { return std::strtoull(std::string(s).c_str(), nullptr, 10); };
        if (value(l) != value(lengths[0])) return refuse(400, "differing Content-Length values");
    }
    // The library counts bare "Transfer-Encoding:" as one.
    for (const auto& [name, value] : headers)
        if (equalsNoCase(name, "transfer-encoding") && trim(value).empty()) return refuse(400, "empty Transfer-Encoding");
    if (!codings.empty()) {
        if (!lengths.empty()) return refuse(400, "both Content-Length and Transfer-Encoding");
        if (version == "HTTP/1.0") return refuse(400, "Transfer-Encoding in an HTTP/1.0 request");
        for (const auto& c : codings)
            if (c != "chunked") return refuse(501, "transfer coding not supported: " + c);
        if (codings.size() > 1) return refuse(400, "chunked applied twice");
    }
    HeadVerdict ok;
    ok.complete = true;
    return ok;
}

HeadVerdict checkRequestHead(std::string_view bytes, size_t maxHeadBytes) {
    size_t start = 0;
    // Blank lines before a request line are ignored, as HTTP/1.1 allows.
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    std::vector<std::string_view> lines;
    bool complete = false;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos) break;
        std::string_view line = bytes.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = nl + 1;
        if (line.empty()) {
            complete = true;
            break;
        }
        lines.push_back(line);
    }
    if (!complete && bytes.size() <= maxHeadBytes && lines.empty()) return {};
    if ((complete ? start : bytes.size()) > maxHeadBytes) return refuse(431, "request head too large");
    std::string_view method, target, version;
    if (lines.empty() || !splitRequestLine(lines[0], method, target, version))
        return refuse(400, "malformed request line");
    std::vector<std::pair<std::string, std::string>> headers;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line[0] == ' ' || line[0] == '\t') return refuse(400, "folded header line");
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return refuse(400, "malformed header line");
        std::string_view value = trim(line.substr(colon + 1));
        for (char c : value) {
            auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && u != '\t') || u == 0x7F) return refuse(400, "control character in a header");
        }
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    if (!complete) {
        // What has come so far may still be refused at once.
        HeadVerdict v = checkParsedRequest(method, target, version, {{"host", "-"}});
        if (v.status) return v;
        for (const auto& [name, value] : headers)
            if (!isToken(name)) return refuse(400, "malformed header line");
        return {};
    }
    HeadVerdict v = checkParsedRequest(method, target, version, headers);
    v.complete = true;
    v.headBytes = start;
    return v;
}

struct HttpDaemon::Fresh {
    int fd = -1;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    Clock::time_point deadline;
    Clock::time_point firstByte{};
    bool gotByte = false;
    bool closing = false;
};

// Made in onUri, handed back by the library through the state pointer of the later callbacks, and
// deleted in onCompleted.
struct HttpDaemon::RequestState {
    HttpRequest request;
    bool started = false;  // headers complete, the handler's first call seen
    bool tooLarge = false;
    bool counted = false;  // in inFlight_
};

struct HttpDaemonGlue {
    // The request whose head this library thread reads: the one its log speaks of.
    struct Reading {
        HttpDaemon* d;
        MHD_Connection* c;
        HttpDaemon::RequestState* rs;
    };
    static inline thread_local Reading reading;

    static void* onUri(void* cls, const char* uri, MHD_Connection* c) {
        auto* d = static_cast<HttpDaemon*>(cls);
        auto* rs = new HttpDaemon::RequestState;
        rs->request.target = uri ? uri : "";
        rs->request.received = Clock::now();
        d->setPhase(c, HttpDaemon::Phase::Headers);
        reading = {d, c, rs};
        return rs;
    }

    static void forget(MHD_Connection* c) {
        if (reading.c == c) reading = {};
    }

    static void onLibraryLog(void*, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        const std::string_view said(text);
        Reading r = reading;
        if (!said.starts_with(kLibraryError) || !r.c) return;
        // Only a request whose head the library has whole and has not passed to us:
        // one of another connection, still coming in, is left alone.
        if (r.rs->started || !MHD_get_connection_info(r.c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE)) return;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(r.c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return;
        reading = {};
        const int status = std::atoi(text + kLibraryError.size());
        HttpDaemon* d = r.d;
        const int fd = info->connect_fd;
        HttpRequest req = r.rs->request;
        if (const MHD_ConnectionInfo* peer = MHD_get_connection_info(r.c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            req.remoteAddr = addressText(peer->client_addr);
        const int shown = status == 413 || status == 431 || status == 501 || status == 505 ? status : 400;
        const char* why = shown == 413   ? "request too large"
                          : shown == 431 ? "request head too large"
                          : shown == 501 ? "not implemented"
                          : shown == 505 ? "HTTP version not supported"
                          : said.find("Content-Length") != std::string_view::npos ? "bad Content-Length"
                                                                                   : "malformed request";
        if (d->refused_) d->refused_(req, shown);
        const std::string reply = refusalText(shown, why);
        [[maybe_unused]] auto sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        // Its own reply then meets a socket closed for writing and it drops the
        // connection; a second descriptor keeps the socket ours for a lingering close,
        // so that what the client still sends does not reset ours away.
        ::shutdown(fd, SHUT_WR);
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept >= 0) d->lingerLater(kept);
    }

    struct Collected {
        std::map<std::string, std::string>* first;
        std::vector<std::pair<std::string, std::string>>* all;
    };

    static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto* out = static_cast<Collected*>(cls);
        if (!key) return MHD_YES;
        out->first->emplace(lower(key), value ? value : "");
        out->all->emplace_back(key, value ? value : "");
        return MHD_YES;
    }

    static MHD_Result onAccess(void* cls, MHD_Connection* c, const char*, const char* method, const char* version,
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
            // An absolute target (as sent to a proxy) names the same path.
            std::string_view target = req.target;
            if (size_t scheme = target.find("://"); !target.empty() && target[0] != '/' && scheme != std::string_view::npos) {
                size_t slash = target.find('/', scheme + 3);
                target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            }
            size_t q = target.find('?');
            req.path = decodePath(target.substr(0, q));
            if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
            std::vector<std::pair<std::string, std::string>> all;
            Collected collected{&req.headers, &all};
            MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &collected);
            if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
                req.remoteAddr = addressText(info->client_addr);
            d->setPhase(c, HttpDaemon::Phase::Body);
            // The first head of a connection was checked before the library saw it;
            // the later ones of a kept-alive connection are checked here.
            HeadVerdict v = checkParsedRequest(req.method, req.target, version ? version : "", all);
            // The library's buffer takes more than we allow.
            if (const MHD_ConnectionInfo* size = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
                !v.status && size && size->header_size > d->limits_.maxHeadBytes)
                v = {431, "request head too large", true, size->header_size};
            if (v.status) {
                if (d->refused_) d->refused_(req, v.status);
                return answer(d, c, {v.status, "text/plain; charset=utf-8", "Error: " + v.why, {}}, true);
            }
            // A declared body far over the limit is not worth reading: answer and close.
            std::string length = req.header("content-length");
            if (!length.empty()) {
                unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
                if (n > d->limits_.maxBodyBytes) rs->tooLarge = true;
                if (n > kDrainBodyBytes) return answer(d, c, d->tooLarge_(req), true);
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (!rs->tooLarge && req.body.size() + *uploadSize > d->limits_.maxBodyBytes) {
                rs->tooLarge = true;
                req.body.clear();
                req.body.shrink_to_fit();
            }
            if (!rs->tooLarge) req.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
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
        if (rs && rs->counted) --d->inFlight_;
        delete rs;
        *state = nullptr;
        forget(c);
        d->setPhase(c, HttpDaemon::Phase::Idle);
    }

    static void onConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
        auto* d = static_cast<HttpDaemon*>(cls);
        {
            std::lock_guard lock(d->trackMutex_);
            if (code == MHD_CONNECTION_NOTIFY_STARTED) {
                int fd = -1;
                if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                    fd = info->connect_fd;
                auto handed = d->handedOver_.find(fd);
                auto since = Clock::now();
                if (handed != d->handedOver_.end()) {
                    since = handed->second;
                    d->handedOver_.erase(handed);
                }
                // Its first head is whole already: the library reads it at once.
                d->tracked_[c] = {fd, HttpDaemon::Phase::Headers, since, true, 0, {}};
                d->wantCheckByLocked(since + seconds(d->limits_.headerSeconds));
                d->countOpenLocked(true);
            } else {
                forget(c);
                d->tracked_.erase(c);
                if (d->draining_) d->wake();
                d->countOpenLocked(false);
            }
        }
    }
};

HttpDaemon::HttpDaemon(Handler handler, TooLargeHandler tooLarge, HttpLimits limits)
    : handler_(std::move(handler)), tooLarge_(std::move(tooLarge)), limits_(limits) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpDaemon::~HttpDaemon() {
    stop();
    closeListeners();
    for (int fd : lingering_) ::close(fd);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void HttpDaemon::closeListeners() {
    for (int fd : listenFds_) {
        if (epollFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
    }
    listenFds_.clear();
}

int HttpDaemon::bind(const std::string& host, int port, std::string* error) {
    auto failWith = [&](const std::string& why) {
        closeListeners();
        if (error) *error = why;
        return -1;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    const std::string wanted = std::to_string(port);
    // "localhost" is both loopbacks, whatever /etc/hosts lists for it.
    std::vector<std::string> names = {host};
    if (equalsNoCase(host, "localhost")) names = {"127.0.0.1", "::1"};
    std::vector<addrinfo*> lists;
    auto freeLists = [&] {
        for (addrinfo* l : lists) freeaddrinfo(l);
    };
    std::vector<addrinfo*> addresses;
    std::set<std::string> seen;
    for (const auto& name : names) {
        addrinfo* found = nullptr;
        if (int rc = getaddrinfo(name.empty() ? nullptr : name.c_str(), wanted.c_str(), &hints, &found); rc != 0) {
            freeLists();
            return failWith("cannot listen on " + host + ":" + wanted + ": " + gai_strerror(rc));
        }
        lists.push_back(found);
        for (addrinfo* a = found; a; a = a->ai_next)
            if (seen.insert(addressText(a->ai_addr)).second) addresses.push_back(a);
    }
    std::string why = "no address";
    int bound = port;
    for (addrinfo* a : addresses) {
        // Every address gets the port the first one got.
        if (a->ai_family == AF_INET) reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(static_cast<uint16_t>(bound));
        if (a->ai_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_port = htons(static_cast<uint16_t>(bound));
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Rebinding right after a restart is fine; sharing the port with a live
        // server is not, and SO_REUSEADDR alone does not allow that on Linux.
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // With an IPv4 address beside it, the IPv6 socket must not claim IPv4 too.
        if (a->ai_family == AF_INET6 && addresses.size() > 1) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, limits_.backlog) != 0) {
            const int err = errno;
            ::close(fd);
            // An address this machine lacks (no IPv6 here) is left out if another one works.
            if (err == EADDRNOTAVAIL || err == EAFNOSUPPORT) {
                why = std::strerror(err);
                continue;
            }
            freeLists();
            return failWith("cannot listen on " + host + ":" + std::to_string(bound) + ": " +
                            (err == EADDRINUSE ? "port " + std::to_string(bound) + " is in use (is another server running on it?)"
                                               : std::string(std::strerror(err))));
        }
        if (bound == 0) {
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
            bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        }
        listenFds_.push_back(fd);
    }
    freeLists();
    if (listenFds_.empty()) return failWith("cannot listen on " + host + ":" + wanted + ": " + why);
    return bound;
}

void HttpDaemon::lingerLater(int fd) {
    {
        std::lock_guard lock(trackMutex_);
        lingering_.push_back(fd);
    }
    wake();
}

void HttpDaemon::takeLingering() {
    std::vector<int> fds;
    {
        std::lock_guard lock(trackMutex_);
        fds.swap(lingering_);
    }
    for (int fd : fds) {
        auto* f = new Fresh;
        f->fd = fd;
        f->closing = true;
        f->deadline = Clock::now() + seconds(kLingerSeconds);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        ev.data.fd = fd;
        if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            delete f;
            continue;
        }
        fresh_[fd] = f;
        ++freshCount_;
        {
            std::lock_guard lock(trackMutex_);
            nextCheck_ = std::min(nextCheck_, f->deadline);
            countOpenLocked(true);
        }
        readFresh(fd);
    }
}

void HttpDaemon::wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // Already pending: the counter is far from full, so this cannot be lost.
    }
}

void HttpDaemon::wantCheckByLocked(Clock::time_point t) {
    if (t < nextCheck_) {
        nextCheck_ = t;
        wake();
    }
}

void HttpDaemon::countOpenLocked(bool opened) {
    const size_t open = tracked_.size() + handedOver_.size() + freshCount_;
    if (opened) {
        peakConnections_ = std::max(peakConnections_, open);
        return;
    }
    // A flood is ebbing: give the rest of it a moment to close, then trim; and once
    // more when its last connection is gone.
    const bool ebbing = peakConnections_ >= kTrimPeak && open <= peakConnections_ / kTrimFraction;
    const bool gone = floodTail_ && open == 0;
    if (ebbing || gone) {
        floodTail_ = ebbing;
        peakConnections_ = open;
        trimAt_ = Clock::now() + std::chrono::milliseconds(kTrimDelayMs);
        wake();
    }
}

void HttpDaemon::setPhase(MHD_Connection* c, Phase phase) {
    std::lock_guard lock(trackMutex_);
    auto it = tracked_.find(c);
    if (it == tracked_.end()) return;
    Tracked& t = it->second;
    const auto now = Clock::now();
    // A request's deadline runs from its first byte, when that was seen, else from
    // its request line; the body shares it.
    if (phase == Phase::Headers && !t.begun) t.since = now;
    if (phase == Phase::Idle) {
        t.since = now;
        t.begun = false;
        ++t.idleTimes;
        t.lookAt = now + lookEvery();
    }
    t.phase = phase;
    if (phase == Phase::Idle) wantCheckByLocked(draining_ ? now : std::min(t.lookAt, now + seconds(limits_.idleSeconds)));
    if (phase == Phase::Headers || phase == Phase::Body) wantCheckByLocked(t.since + seconds(limits_.headerSeconds));
}

size_t HttpDaemon::openConnections() {
    std::lock_guard lock(trackMutex_);
    return tracked_.size() + handedOver_.size() + freshCount_;
}

void HttpDaemon::acceptAll() {
    const auto now = Clock::now();
    for (int lfd : listenFds_) {
        for (int i = 0; i < 4096; ++i) {
            Fresh f;
            f.addrLen = sizeof f.addr;
            int fd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&f.addr), &f.addrLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: leave the rest in the backlog for a moment
                    // instead of spinning on a socket that stays readable.
                    acceptPausedUntil_ = now + std::chrono::milliseconds(100);
                    for (int l : listenFds_) {
                        epoll_event ev{};
                        ev.data.fd = l;
                        epoll_ctl(epollFd_, EPOLL_CTL_MOD, l, &ev);
                    }
                    return;
                }
                break;
            }
            // Replies are written whole; waiting to fill a packet only adds delay.
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            f.fd = fd;
            f.deadline = now + seconds(limits_.idleSeconds);
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            ev.data.fd = fd;
            if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
                ::close(fd);
                continue;
            }
            fresh_[fd] = new Fresh(f);
            ++freshCount_;
            std::lock_guard lock(trackMutex_);
            nextCheck_ = std::min(nextCheck_, f.deadline);
            countOpenLocked(true);
        }
    }
}

void HttpDaemon::closeFresh(int fd) {
    auto it = fresh_.find(fd);
    if (it == fresh_.end()) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    delete it->second;
    fresh_.erase(it);
    --freshCount_;
    std::lock_guard lock(trackMutex_);
    countOpenLocked(false);
}

void HttpDaemon::refuseFresh(Fresh& f, const HeadVerdict& v, std::string_view head) {
    HttpRequest req;
    std::string_view line = head.substr(0, std::min(head.find('\n'), head.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t sp = line.find(' ');
    req.method = std::string(line.substr(0, sp));
    if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        req.target = std::string(rest.substr(0, rest.rfind(' ')));
        req.path = decodePath(std::string_view(req.target).substr(0, req.target.find('?')));
    }
    req.remoteAddr = addressText(reinterpret_cast<const sockaddr*>(&f.addr));
    req.received = f.firstByte;
    if (refused_) refused_(req, v.status);

    const std::string reply = refusalText(v.status, v.why);
    // A few hundred bytes fit the socket's buffer of a new connection.
    [[maybe_unused]] auto sent = ::send(f.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(f.fd, SHUT_WR);
    f.closing = true;
    f.deadline = Clock::now() + seconds(kLingerSeconds);
    std::lock_guard lock(trackMutex_);
    nextCheck_ = std::min(nextCheck_, f.deadline);
}

void HttpDaemon::readFresh(int fd) {
    auto it = fresh_.find(fd);
    if (it == fresh_.end()) return;
    Fresh& f = *it->second;
    if (f.closing) {
        char sink[4096];
        ssize_t n;
        while ((n = ::recv(fd, sink, sizeof sink, 0)) > 0) {
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) closeFresh(fd);
        return;
    }
    static thread_local std::string buffer;
    buffer.resize(limits_.maxHeadBytes + 1);
    // Only looked at: the library reads the same bytes once the head is whole.
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closeFresh(fd);
        return;
    }
    if (n < 0) return;
    const auto now = Clock::now();
    if (!f.gotByte) {
        f.gotByte = true;
        f.firstByte = now;
        f.deadline = now + seconds(limits_.headerSeconds);
        std::lock_guard lock(trackMutex_);
        nextCheck_ = std::min(nextCheck_, f.deadline);
    }
    const std::string_view head(buffer.data(), static_cast<size_t>(n));
    HeadVerdict v = checkRequestHead(head, limits_.maxHeadBytes);
    if (v.status) {
        refuseFresh(f, v, head);
        readFresh(fd);  // drop what was sent so far
        return;
    }
    if (!v.complete) return;
    const sockaddr_storage addr = f.addr;
    const socklen_t addrLen = f.addrLen;
    const auto firstByte = f.firstByte;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    delete it->second;
    fresh_.erase(it);
    --freshCount_;
    {
        std::lock_guard lock(trackMutex_);
        handedOver_[fd] = firstByte;
    }
    // The library closes the socket itself when it cannot take it.
    if (MHD_add_connection(daemon_, fd, reinterpret_cast<const sockaddr*>(&addr), addrLen) != MHD_YES) {
        std::lock_guard lock(trackMutex_);
        handedOver_.erase(fd);
    }
}

Clock::duration HttpDaemon::lookEvery() const { return seconds(std::min(kLookSeconds, limits_.headerSeconds / 4)); }

void HttpDaemon::lookForRequestsBegun(Clock::time_point now) {
    // The library says nothing of a request until its request line is whole, so the
    // kernel's time of the last data in is what shows one begun. Asked off the
    // request path, once a while of each connection idle that long; the socket is
    // asked outside the lock and the answer kept only for the same idle time.
    struct Look {
        MHD_Connection* c;
        int fd;
        uint64_t idleTimes;
        Clock::time_point lastIn;
    };
    std::vector<Look> due;
    {
        std::lock_guard lock(trackMutex_);
        if (draining_) return;
        for (auto& [c, t] : tracked_)
            if (t.phase == Phase::Idle && !t.begun && t.fd >= 0 && now >= t.lookAt) due.push_back({c, t.fd, t.idleTimes, {}});
    }
    if (due.empty()) return;
    for (Look& l : due) {
        tcp_info info{};
        socklen_t len = sizeof info;
        l.lastIn = Clock::time_point::min();
        if (::getsockopt(l.fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0)
            l.lastIn = Clock::now() - std::chrono::milliseconds(info.tcpi_last_data_recv);
    }
    std::lock_guard lock(trackMutex_);
    for (const Look& l : due) {
        auto it = tracked_.find(l.c);
        if (it == tracked_.end()) continue;
        Tracked& t = it->second;
        if (t.idleTimes != l.idleTimes || t.phase != Phase::Idle || t.begun) continue;
        if (l.lastIn > t.since + kLastRequestMargin) {
            t.begun = true;
            t.since = std::min(l.lastIn, now);
        } else {
            t.lookAt = now + lookEvery();
        }
    }
}

Clock::time_point HttpDaemon::enforceDeadlines() {
    lookForRequestsBegun(Clock::now());
    const auto now = Clock::now();
    auto next = kNever;
    std::vector<int> late;
    for (auto& [fd, f] : fresh_) {
        if (now >= f->deadline)
            late.push_back(fd);
        else
            next = std::min(next, f->deadline);
    }
    for (int fd : late) closeFresh(fd);
    const auto idle = seconds(limits_.idleSeconds);
    const auto header = seconds(limits_.headerSeconds);
    std::unique_lock lock(trackMutex_);
    for (auto& [c, t] : tracked_) {
        if (t.fd < 0 || t.phase == Phase::Replying) continue;
        auto deadline = t.phase != Phase::Idle ? t.since + header
                        : draining_           ? now
                        : t.begun             ? t.since + header
                                              : t.since + idle;
        // The library sees the end of the stream and closes the connection itself;
        // the descriptor stays its own, so there is no race with its reuse.
        if (now >= deadline) {
            ::shutdown(t.fd, SHUT_RDWR);
            t.fd = -1;
        } else {
            next = std::min(next, deadline);
            if (t.phase == Phase::Idle && !t.begun && !draining_) next = std::min(next, t.lookAt);
        }
    }
    nextCheck_ = next;
    lock.unlock();
    // The buffers of thousands of connections stay with the allocator after
    // they close unless it is told to give them back.
    return next;
}

bool HttpDaemon::run(std::string* error) {
    {
        std::lock_guard lock(stateMutex_);
        // A stop that came first still gets the drain: clients may be waiting in
        // the backlog already, and closing the socket under them would reset them.
        if (running_ || finished_ || listenFds_.empty() || wakeFd_ < 0) {
            if (error) *error = listenFds_.empty() ? "not bound" : "ran already";
            finished_ = true;
            return stopRequested_;
        }
        running_ = true;
    }
    auto finish = [&](bool ok, const char* why) {
        if (!ok && error) *error = why;
        std::lock_guard lock(stateMutex_);
        running_ = false;
        finished_ = true;
        stateChanged_.notify_all();
        return ok;
    };
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) return finish(false, "cannot create an epoll set");
    for (int fd : listenFds_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = wakeFd_;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    }

    // Each thread holds its share of the connections; leave descriptors for the database and logs.
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    unsigned connectionLimit =
        static_cast<unsigned>(nofile.rlim_cur > 256 ? std::min<rlim_t>(nofile.rlim_cur - 64, 1000000) : 192);
    const unsigned threads = static_cast<unsigned>(std::max(1, limits_.threads));
    // The library never sees a listening socket: connections come to it from
    // acceptAll(), so stopping it never has one to take out of its epoll sets.
    // Its threads wait in poll(), not epoll: with epoll, under a flood of handed-over
    // connections, some were taken and never read (now and then hundreds of 11,000,
    // cut at the header deadline without a reply; `bench/server_http.py --only rss`).
    daemon_ = MHD_start_daemon(
        MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
        &HttpDaemonGlue::onAccess, this,
        // First, so that none of its messages goes to stderr by another way.
        MHD_OPTION_EXTERNAL_LOGGER, &HttpDaemonGlue::onLibraryLog, this,
        MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? threads : 0u,
        MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idleSeconds + limits_.headerSeconds + 1),
        MHD_OPTION_URI_LOG_CALLBACK, &HttpDaemonGlue::onUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &HttpDaemonGlue::onCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &HttpDaemonGlue::onConnection, this,
        MHD_OPTION_END);
    if (!daemon_) {
        ::close(epollFd_);
        epollFd_ = -1;
        return finish(false, "the HTTP library could not start");
    }

    auto drainUntil = kNever;
    auto listenCloseAt = kNever;
    std::vector<epoll_event> events(256);
    for (;;) {
        auto until = kNever;
        {
            std::lock_guard lock(trackMutex_);
            until = std::min(nextCheck_, trimAt_);
        }
        if (acceptPausedUntil_ != Clock::time_point{}) until = std::min(until, acceptPausedUntil_);
        until = std::min({until, drainUntil, listenCloseAt});
        int timeoutMs = -1;
        if (until != kNever) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000));
        }
        int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeFd_) {
                uint64_t count;
                [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
                takeLingering();
            } else if (std::find(listenFds_.begin(), listenFds_.end(), fd) != listenFds_.end()) {
                acceptAll();
            } else {
                readFresh(fd);
                // A client that stopped sending in the middle of its head will not finish it.
                if ((events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && fresh_.count(fd) && !fresh_[fd]->closing)
                    closeFresh(fd);
            }
        }
        const auto now = Clock::now();
        if (acceptPausedUntil_ != Clock::time_point{} && now >= acceptPausedUntil_) {
            acceptPausedUntil_ = {};
            for (int l : listenFds_) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.fd = l;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, l, &ev);
            }
        }
        bool stopNow = false;
        {
            std::lock_guard lock(stateMutex_);
            stopNow = stopRequested_;
        }
        if (stopNow && !draining_) {
            // Take what the kernel has accepted already, then refuse the rest: a
            // balancer gets "connection refused" at once and tries another instance.
            draining_ = true;
            // Closing a listening socket resets the connections whose handshake
            // it finished after the last accept. So first no new handshake
            // begins (a filter drops the opening SYNs: such a client is refused
            // when it tries again), the ones under way finish and are taken, and
            // only then is it closed.
            static sock_filter noNewHandshakes[] = {
                {BPF_LD | BPF_B | BPF_ABS, 0, 0, 13},    // the TCP flags
                {BPF_ALU | BPF_AND | BPF_K, 0, 0, 0x12},  // SYN and ACK
                {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0x02},  // SYN alone: a new handshake
                {BPF_RET | BPF_K, 0, 0, 0},
                {BPF_RET | BPF_K, 0, 0, 0xFFFFFFFF},
            };
            sock_fprog program{static_cast<unsigned short>(std::size(noNewHandshakes)), noNewHandshakes};
            for (int l : listenFds_) setsockopt(l, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
            listenCloseAt = now + std::chrono::milliseconds(kHandshakeMs);
            acceptPausedUntil_ = {};
            drainUntil = now + seconds(limits_.drainSeconds);
            std::lock_guard lock(trackMutex_);
            nextCheck_ = now;
        }
        if (!listenFds_.empty() && now >= listenCloseAt) {
            acceptAll();
            closeListeners();
        }
        bool due = false;
        bool trim = false;
        {
            std::lock_guard lock(trackMutex_);
            due = now >= nextCheck_;
            if (now >= trimAt_) {
                trim = true;
                trimAt_ = kNever;
            }
        }
        // The buffers of thousands of connections stay with the allocator after
        // they close unless it is told to give them back.
        if (trim) malloc_trim(0);
        if (due) enforceDeadlines();
        if (draining_) {
            std::lock_guard lock(trackMutex_);
            // Handed over but not yet reported by the library: still to be answered.
            if ((listenFds_.empty() && fresh_.empty() && tracked_.empty() && handedOver_.empty()) || now >= drainUntil)
                break;
        }
    }

    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    std::vector<int> left;
    for (auto& [fd, f] : fresh_) left.push_back(fd);
    for (int fd : left) closeFresh(fd);
    ::close(epollFd_);
    epollFd_ = -1;
    return finish(true, "");
}

void HttpDaemon::stop() {
    std::unique_lock lock(stateMutex_);
    stopRequested_ = true;
    wake();
    stateChanged_.wait(lock, [&] { return !running_; });
}

}  // namespace halvern
