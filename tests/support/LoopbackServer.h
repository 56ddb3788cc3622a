// A small HTTP/1.1 server on 127.0.0.1 (a port the system picks) for tests: one thread
// accepts, one thread serves each connection, handlers are looked up by method and path.
// Every wait inside is bounded, and the destructor stops and joins everything.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tr::test {

class LoopbackServer {
public:
    struct Request {
        std::string method, path, query, body;
        std::map<std::string, std::string> headers;  // names in lower case
        // The body read as application/x-www-form-urlencoded, fields in order.
        std::vector<std::pair<std::string, std::string>> form() const;
    };
    struct Response {
        Response() = default;
        Response(int status, std::string reason, std::string body)
            : status(status), reason(std::move(reason)), body(std::move(body)) {}
        int status = 200;
        std::string reason;  // "" gives the usual phrase of the status
        std::string body;
        std::string contentType = "text/plain; charset=utf-8";
        double delaySeconds = 0;  // wait before answering (cut short when the server stops)
        std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
    };
    using Handler = std::function<Response(const Request&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Unknown paths answer 404.
    void on(const std::string& method, const std::string& path, Handler handler);
    int port() const { return port_; }
    std::string url(std::string_view path) const;
    std::vector<Request> received() const;

    // A loopback port that was just bound and closed again: nothing listens there.
    static int closedPort();
    // Decodes %XX and '+' the way form decoders do.
    static std::string decode(std::string_view s);

private:
    void acceptLoop();
    void serve(int fd);
    bool sleepUnlessStopped(double seconds);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Request> received_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace tr::test
