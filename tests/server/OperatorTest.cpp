// What an operator runs the server by: readiness beside liveness, metrics, the
// request log's fields and its failures, the stop that a balancer can follow,
// and the addresses it listens on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "HttpDaemon.h"
#include "ServerFixture.h"

namespace halvern::test {
namespace {

class OperatorTest : public ServerTest {};

// Closes its sockets when the test leaves its scope, which includes the early return of a failed
// ASSERT.
struct HeldSockets {
    ~HeldSockets() {
        for (int fd : fds) ::close(fd);
    }
    std::vector<int> fds;
};

// The exact counts below hold because each path is asked just once before /metrics on a newly
// started server. A further request added above that point would change them.
TEST_F(OperatorTest, ReadinessMetricsAndTheMethodsEachPathTakes) {
    EXPECT_EQ(get("/readyz")->status, 200);
    EXPECT_EQ(get("/appli/ipcheck_v2.php")->status, 200);
    post({{"Mode", "Property"}, {"Bundle", kSeedBundle}});
    auto m = get("/metrics");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 200);
    EXPECT_EQ(m->get_header_value("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    // Series are labelled by route names such as "country" and not by the raw path. The single
    // open connection is the one that /metrics itself is being asked on.
    for (const char* series : {"halvern_http_requests_total{route=\"country\",status=\"200\"} 1\n",
                               "halvern_http_requests_total{route=\"Property\",status=\"200\"} 1\n",
                               "halvern_http_requests_total{route=\"readyz\",status=\"200\"} 1\n",
                               "halvern_http_request_duration_seconds_count{route=\"country\"} 1\n",
                               "halvern_http_open_connections 1\n", "halvern_http_draining 0\n"})
        EXPECT_NE(m->body.find(series), std::string::npos) << series << m->body;

    struct Case {
        std::string method, path, allow;
    };
    const std::vector<Case> cases = {
        {"PUT", "/healthz", "GET, HEAD"},          {"DELETE", "/healthz", "GET, HEAD"},
        {"POST", "/readyz", "GET, HEAD"},          {"DELETE", "/metrics", "GET, HEAD"},
        {"POST", "/appli/ipcheck_v2.php", "GET, HEAD"}, {"GET", kDataPath, "POST"},
        {"PUT", "/appli/tamblereversi/help.php", "GET, HEAD"}, {"DELETE", "/appli/privacy/en/", "GET, HEAD"},
    };
    // A known path asked with the wrong method gets 405 and an Allow header naming the right ones;
    // an unknown path gets 404 whatever the method.
    for (const auto& c : cases) {
        const std::string reply =
            rawExchange(c.method + " " + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.rfind("HTTP/1.1 405", 0), 0u) << c.method << " " << c.path << ": " << reply;
        EXPECT_NE(reply.find("\r\nAllow: " + c.allow + "\r\n"), std::string::npos) << c.method << " " << c.path;
    }
    EXPECT_EQ(rawExchange("PUT /nothing HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
}

TEST_F(OperatorTest, EachLogLineCarriesRouteLatencyAndRequestId) {
    auto r = client_->Get("/appli/ipcheck_v2.php", {{"X-Request-Id", "edge-42.a"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("x-request-id"), "edge-42.a");
    // A space and a control character make this ID unfit for the log, so the server puts one of
    // its own in its place, 16 characters long, and returns it in the reply header.
    auto made = client_->Get("/healthz", {{"X-Request-Id", "not plain\x01"}});
    ASSERT_TRUE(made);
    const std::string id = made->get_header_value("x-request-id");
    EXPECT_EQ(id.size(), 16u) << id;
    const std::string log = logAfter(2);
    // The match stops at "ms=" because the time taken differs from run to run.
    EXPECT_NE(log.find(" GET /appli/ipcheck_v2.php mode=- status=200 route=country ms="), std::string::npos) << log;
    // The line feed in the pattern shows that the ID is the last field of the line.
    EXPECT_NE(log.find(" id=edge-42.a\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" id=" + id + "\n"), std::string::npos) << log;
}

class TrustedProxyTest : public ServerTest {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the server starts with it. The first entry is the
        // address the test client connects from; without it the header would be ignored, as a
        // later test shows.
        options_.trustedProxies = {"127.0.0.1", "10.0.0.0/8"};
        ServerTest::SetUp();
    }
};

TEST_F(TrustedProxyTest, TheClientIsTheLastAddressNoProxyOfOursWrote) {
    struct Case {
        std::string forwarded;
        std::string client;
    };
    const std::vector<Case> cases = {
        {"203.0.113.9", "203.0.113.9"},
        {"198.51.100.1, 10.1.2.3", "198.51.100.1"},     // through a second proxy of ours
        {"6.6.6.6, 198.51.100.1", "198.51.100.1"},      // the first one is the client's own word
        {"2001:db8::1", "2001:db8::1"},
        {"not-an-address", "127.0.0.1"},
        {"10.0.0.1, 10.0.0.2", "10.0.0.1"},             // only proxies: the first of them
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The request ID ties each log line to its case, so the check doesn't depend on the order
        // of the lines.
        auto r = client_->Get("/healthz", {{"X-Forwarded-For", cases[i].forwarded}, {"X-Request-Id", "case" + std::to_string(i)}});
        ASSERT_TRUE(r);
    }
    const std::string log = logAfter(cases.size());
    std::istringstream lines(log);
    std::string line;
    std::map<std::string, std::string> clientOf;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, client;
        fields >> time >> client;
        const size_t id = line.find(" id=case");
        // " id=" is four characters, so the ID starts at id + 4 and runs to the next space. When
        // it ends the line, find gives npos and the resulting huge length is cut by substr at the
        // end of the line.
        if (id != std::string::npos) clientOf[line.substr(id + 4, line.find(' ', id + 1) - id - 4)] = client;
    }
    // A case that was not logged reads as an empty client here and fails.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(clientOf["case" + std::to_string(i)], cases[i].client) << cases[i].forwarded << "\n" << log;
    EXPECT_NE(log.find(" peer=127.0.0.1"), std::string::npos);
}

// This fixture sets no trusted proxies, so the header must have no effect and its address must not
// be logged at all.
TEST_F(OperatorTest, ForwardedForIsIgnoredFromAPeerNotTrusted) {
    ASSERT_TRUE(client_->Get("/healthz", {{"X-Forwarded-For", "203.0.113.9"}}));
    const std::string log = logAfter(1);
    // The "Z" ends the time stamp, which ties the address to the field right after it.
    EXPECT_NE(log.find("Z 127.0.0.1 GET /healthz"), std::string::npos) << log;
    EXPECT_EQ(log.find("203.0.113.9"), std::string::npos) << log;
}

// On Linux /dev/full opens normally but fails each write with "no space left", so the log reports
// ok() and the trouble only shows on writing.
TEST(RequestLogFailure, AFullDiskIsSaidOnceOnStderr) {
    RequestLog log("/dev/full", 0);
    ASSERT_TRUE(log.ok());
    ::testing::internal::CaptureStderr();
    // Flushing after each line makes three separate attempts to write, so that saying it only once
    // means something.
    for (int i = 0; i < 3; ++i) {
        log.write("a line");
        log.flush();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write the request log /dev/full: No space left on device"), std::string::npos) << err;
    // The first line end is also the last character, so there is exactly one line. An empty text
    // would pass this too, with npos on both sides, so the check before it is needed.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Rotation would rename the pipe to "pipe.1" and put a plain file in its place, cutting off
// whoever reads it.
TEST(RequestLogFailure, WhatIsNoFileIsNeverRotated) {
    TempDir dir;
    const std::string pipe = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader has to exist before the log opens the pipe, as opening a pipe for writing otherwise
    // waits or fails. O_NONBLOCK lets this end open without a writer.
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        RequestLog log(pipe, 10);
        ASSERT_TRUE(log.ok());
        char sink[256];
        for (int i = 0; i < 5; ++i) {
            // 28 characters against a limit of 10, so a regular file would be due for rotation.
            log.write("a line longer than ten bytes");
            // Empties the pipe each round. The read end doesn't block, so the loop ends once
            // nothing is left.
            while (::read(reader, sink, sizeof sink) > 0) {
            }
        }
    }
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(std::filesystem::exists(pipe + ".1"));
}

// A log that cannot keep up (here a pipe nobody reads for a while) holds a bounded
// queue: lines past it are dropped, said once on stderr, and once more when it keeps up.
TEST(RequestLogFailure, AWriterFarBehindDropsLinesAndSaysSo) {
    TempDir dir;
    const std::string pipe = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string line(99, 'x');
    // More than the writer's batch and the queue together, so that some must go.
    const size_t lines = 2 * RequestLog::kMaxQueuedBytes / line.size() + 1000;
    size_t newlines = 0;
    ::testing::internal::CaptureStderr();
    {
        RequestLog log(pipe, 0);
        ASSERT_TRUE(log.ok());
        // Nobody reads the pipe yet, so it fills up, the writer gets stuck and the queue grows to
        // its limit.
        for (size_t i = 0; i < lines; ++i) log.write(line);
        std::atomic<bool> done{false};
        // Reads until the pipe is empty and done is set. An empty pipe alone is no reason to stop,
        // as the writer may just be slower than this loop.
        std::thread drain([&] {
            char buf[65536];
            for (;;) {
                ssize_t n = ::read(reader, buf, sizeof buf);
                if (n > 0) newlines += static_cast<size_t>(std::count(buf, buf + n, '\n'));
                else if (done) break;
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The drain thread must be running by now, since the queued lines can only go out as the
        // pipe is emptied.
        log.flush();
        log.write("after");
        log.flush();
        done = true;
        drain.join();
    }
    ::close(reader);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // newlines is a plain variable that the drain thread writes, so it is read only after the
    // join. Some lines must have arrived, but not all of them.
    EXPECT_GT(newlines, 1u);
    EXPECT_LT(newlines, lines);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // Moves on by one character after each hit, and the loop ends when find returns npos.
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("cannot keep up: lines are lost until it does"), 1u) << err;
    EXPECT_EQ(count("keeps up again"), 1u) << err;
}

class DrainTest : public ServerTest {
protected:
    void SetUp() override {
        options_.drainSeconds = 3;
        ServerTest::SetUp();
    }
    // True only if the whole text was taken. MSG_NOSIGNAL turns a write to a closed connection
    // into an error instead of a signal that would kill the test program.
    static bool send(int fd, const std::string& s) {
        return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
};

TEST_F(DrainTest, AtStopNewConnectionsAreRefusedAndWhatCameIsAnswered) {
    HeldSockets held;
    int opened = connectRaw();  // connected before the stop, its request comes after
    int busy = connectRaw();    // half a request before the stop
    int asking = connectRaw();  // half a readiness question before the stop
    int kept = connectRaw();    // kept alive after a reply, nothing under way
    held.fds = {opened, busy, asking, kept};
    for (int fd : held.fds) ASSERT_GE(fd, 0);
    std::string pending;
    // The reply is read before the stop, so this connection is idle by then and may be closed at
    // once.
    ASSERT_TRUE(send(kept, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_NE(readReply(kept, pending).find("200 OK"), std::string::npos);
    // Stops in the middle of a header value. The "1" and blank line sent after the stop complete
    // the request.
    ASSERT_TRUE(send(busy, "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\nX-Half: "));
    ASSERT_TRUE(send(asking, "GET /readyz HTTP/1.1\r\nHost: x\r\nX-Half: "));
    // Gives the server time to read the two halves, so that both requests are under way when the
    // stop comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // stop() returns only after the open requests are dealt with, so it needs a thread of its own
    // while the test goes on sending.
    std::thread stopper([&] { server_->stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The listening socket is gone: refused at once, nothing to be reset later.
    int late = connectRaw();
    // Saved at once, because later calls may overwrite errno.
    const int lateErrno = errno;
    EXPECT_LT(late, 0);
    EXPECT_EQ(lateErrno, ECONNREFUSED);
    if (late >= 0) ::close(late);
    EXPECT_TRUE(closedByServer(kept, 1000));

    for (int fd : {busy, asking}) ASSERT_TRUE(send(fd, "1\r\n\r\n"));
    ASSERT_TRUE(send(opened, "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\n\r\n"));
    for (int fd : {opened, busy}) {
        std::string p;
        const std::string reply = readReply(fd, p);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\r\n\r\nJP"), std::string::npos) << reply;
    }
    std::string p;
    const std::string ready = readReply(asking, p);
    // While draining, ordinary requests still get 200 but readiness turns to 503, which tells a
    // balancer to send no more here.
    EXPECT_EQ(ready.rfind("HTTP/1.1 503", 0), 0u) << ready;
    EXPECT_NE(ready.find("Error: draining"), std::string::npos) << ready;
    const auto start = std::chrono::steady_clock::now();
    stopper.join();
    // Done once everything is answered, not at the end of the time given.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(HttpDaemonBind, LocalhostIsBothLoopbacks) {
    HttpDaemon d([](const HttpRequest&) { return HttpReply{200, "text/plain", "hi", {}}; },
                 [](const HttpRequest&) { return HttpReply{413, "text/plain", "", {}}; }, HttpLimits{});
    std::string error;
    // Port 0 lets the system choose. The one number returned must then serve both loopback
    // addresses.
    const int port = d.bind("localhost", 0, &error);
    ASSERT_GT(port, 0) << error;
    std::thread t([&] { d.run(); });
    for (const char* host : {"127.0.0.1", "::1"}) {
        int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_loopback;
        // Binding a throwaway socket to ::1 shows whether this machine has IPv6, so its absence
        // doesn't count as a failure.
        const bool haveV6 = ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        ::close(probe);
        if (std::string(host) == "::1" && !haveV6) continue;  // no IPv6 on this machine
        TestClient c(host, port);
        auto r = c.Get("/");
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->body, "hi") << host;
    }
    // run() keeps its thread busy until the daemon is stopped, so the stop comes before the join.
    d.stop();
    t.join();
}

class FirstByteDeadline : public ServerTest {
protected:
    void SetUp() override {
        // The two times are far apart on purpose: a connection cut within 5 s can only have met
        // the header deadline, not the 20 s idle time-out.
        options_.headerSeconds = 0.5;
        options_.idleSeconds = 20;
        ServerTest::SetUp();
    }
    // A request line sent a byte every 50 ms (11 s in all) on fd: whether the
    // server closes the connection within 5 s, far sooner than the idle time-out.
    bool dribbledLineIsCut(int fd) {
        std::atomic<bool> stop{false};
        std::thread dribble([&] {
            const std::string line = "GET /appli/ipcheck_v2.php?" + std::string(200, 'a');
            for (char c : line) {
                // The send fails once the server has cut the connection, which is the expected
                // end.
                if (stop || ::send(fd, &c, 1, MSG_NOSIGNAL) <= 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const bool cut = closedByServer(fd, 5000);
        // Ends the sender early when the server did not cut the connection. The join must come
        // before the return, because the thread uses locals of this function.
        stop = true;
        dribble.join();
        return cut;
    }
};

TEST_F(FirstByteDeadline, ARequestLineDribbledOnANewConnectionIsCutAtTheHeaderDeadline) {
    int fd = connectRaw();
    ASSERT_GE(fd, 0);
    HeldSockets held;
    held.fds = {fd};
    // The idle time-out no longer applies once a byte has come.
    EXPECT_TRUE(dribbledLineIsCut(fd));
}

TEST_F(FirstByteDeadline, ARequestLineDribbledOnAKeptAliveConnectionIsCutAtTheHeaderDeadline) {
    int fd = connectRaw();
    ASSERT_GE(fd, 0);
    HeldSockets held;
    held.fds = {fd};
    const std::string first = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    // Without a "Connection: close" header the server keeps the connection open, so the dribbled
    // line becomes its second request.
    ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
    char reply[1024];
    ASSERT_GT(::recv(fd, reply, sizeof reply, 0), 0);
    // The buffer has no ending NUL, so the length of the status line, 15 characters, is given.
    ASSERT_EQ(std::string(reply, 15), "HTTP/1.1 200 OK");
    // The header deadline runs from the next request's first byte, not its request line.
    EXPECT_TRUE(dribbledLineIsCut(fd));
}

}  // namespace
}  // namespace halvern::test
