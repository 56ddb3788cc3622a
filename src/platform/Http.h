// HTTP requests for the game: GET and POST of a URL-encoded form, each with a time-out.
// Requests run in the background; the engine calls poll() once a frame, which completes
// them on the main thread; wait() sleeps until the network has news. A routine waits with a named predicate (see Routine.h):
//     auto done = [r] { return r->isDone(); };
//     co_await until(done);
#pragma once

#include <cctype>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr {

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpRequest {
public:
    HttpRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

    bool isDone() const { return done_; }
    // The transfer completed and the server answered 2xx.
    bool ok() const { return done_ && error_.empty(); }
    // The HTTP status, 0 when no answer came.
    long status() const { return status_; }
    // "" on success; else the transport failure ("Couldn't connect to server",
    // "Timeout was reached", ...) or the status line of an error answer ("HTTP/1.1 404 Not Found").
    const std::string& error() const { return error_; }
    // The body, also of an error answer.
    const std::string& text() const { return text_; }
    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    // Called once by the client backend (or a test double). A non-2xx status without an
    // error text gets one, so that ok() never holds for an error answer.
    void finish(long status, std::string body, std::string error) {
        if (done_) return;
        status_ = status;
        text_ = std::move(body);
        error_ = std::move(error);
        if (error_.empty() && (status_ < 200 || status_ > 299)) error_ = "HTTP status " + std::to_string(status_);
        done_ = true;
    }

private:
    std::string method_, url_;
    bool done_ = false;
    long status_ = 0;
    std::string error_, text_;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // timeoutSeconds covers the whole request; <= 0 means no time-out.
    virtual std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds) = 0;
    virtual std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                                  double timeoutSeconds) = 0;
    // Moves the transfers on and completes finished requests; never waits.
    virtual void poll() = 0;
    // Requests started and not yet completed.
    virtual size_t pending() const = 0;
    // Sleeps until a transfer has something to do or `seconds` have passed, then moves the
    // transfers on (as poll()), so an answer is handled as soon as it arrives.
    // A client without a way to sleep on its transfers only moves them on.
    virtual void wait(double /*seconds*/) { poll(); }
};

// Percent-encoding for form values: RFC 3986 unreserved characters stay, every other byte
// becomes %XX. A space is %20, which every form decoder reads as a space.
inline std::string urlEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// An application/x-www-form-urlencoded body, fields in the given order.
inline std::string encodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += urlEncode(name);
        out += '=';
        out += urlEncode(value);
    }
    return out;
}

// A web address the game can send requests to: http:// or https://, a host (a name, also
// in another script, an IPv4 address or an [IPv6] one), an optional port 1..65535, then anything without spaces
// or control bytes. False (with a reason in `why`) for anything else.
inline bool isServerAddress(std::string_view url, std::string* why = nullptr) {
    auto no = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto startsWith = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (lower(url[i]) != p[i]) return false;
        return true;
    };
    size_t at = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
    if (at == 0) return no("not an http:// or https:// address");
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return no("a space or control character in the address");
    size_t end = url.find_first_of("/?#", at);
    std::string_view authority = url.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (authority.find('@') != std::string_view::npos) return no("a user name in the address");
    std::string_view host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return no("an unclosed [IPv6] host");
        for (char c : authority.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return no("a bad [IPv6] host");
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return no("a bad host");
            port = rest.substr(1);
            if (port.empty()) return no("an empty port");
        }
    } else {
        if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return no("an empty port");
        }
        if (host.empty()) return no("no host");
        // Bytes past ASCII are a name in another script (UTF-8), which the client turns into
        // its ASCII form.
        for (char c : host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
                  static_cast<unsigned char>(c) >= 0x80))
                return no("a bad character in the host");
    }
    if (!port.empty()) {
        if (port.size() > 5) return no("a port out of range");
        long n = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return no("a port that is not a number");
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 65535) return no("a port out of range");
    }
    return true;
}

}  // namespace tr
