// A small HTTP/1.1 client for the server tests: one kept-alive connection, opened
// again when the server has closed it, replies read by Content-Length. Enough for
// talking to our own server as the game and a browser do, and no more.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvern::test {

struct TestReply {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names in lower case

    std::string get_header_value(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

class TestClient {
public:
    // A reply, or nothing when the exchange failed (refused, reset, timed out).
    using Result = std::optional<TestReply>;

    TestClient(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void set_connection_timeout(int seconds, int = 0) { connectSeconds_ = seconds; }
    void set_read_timeout(int seconds, int = 0) { readSeconds_ = seconds; }
    void set_keep_alive(bool on) { keepAlive_ = on; }

    Result Get(const std::string& path, const TestHeaders& headers = {});
    Result Post(const std::string& path, const std::string& body, const std::string& contentType);

    // %XX for everything but unreserved characters, as a form encoder writes values.
    static std::string encode(const std::string& s);

private:
    Result exchange(const std::string& method, const std::string& path, const TestHeaders& headers,
                    const std::string* body);
    bool connect();
    void disconnect();

    std::string host_;
    int port_;
    int fd_ = -1;
    int connectSeconds_ = 5;
    int readSeconds_ = 10;
    bool keepAlive_ = true;
};

}  // namespace halvern::test
