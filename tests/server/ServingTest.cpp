// The server under awkward clients: slow, idle, pipelining, many at once, and a stop
// while requests are under way. Small counts: the large figures are in bench/.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

// Bundle id from the seed data, shared by the start-up helper and by the admin and property
// requests further down.
const std::string kBundle = kSeedBundle;

// The four start-up requests on one kept-alive connection, as the game sends them.
bool gameStartUp(int port) {
    // True when all four requests were answered with 200. TestClient reopens a kept connection
    // that the server closed before replying, so a true result speaks for the four replies and not
    // for a single socket having carried them.
    TestClient c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_connection_timeout(5, 0);
    c.set_read_timeout(5, 0);
    auto form = "application/x-www-form-urlencoded";
    auto a = c.Get("/appli/ipcheck_v2.php");
    auto b = c.Post(kDataPath, "Mode=CommonInfo", form);
    auto d = c.Post(kDataPath, "Mode=Property&Bundle=" + kBundle, form);
    auto e = c.Post(kDataPath, "Mode=Nortification&OS=Android&Bundle=" + kBundle, form);
    // Each result is tested before its status is read, because a failed exchange gives an empty
    // optional.
    return a && a->status == 200 && b && b->status == 200 && d && d->status == 200 && e && e->status == 200;
}

// Descriptors for both ends of every connection a test opens.
void allowDescriptors(rlim_t wanted) {
    // Raises the soft limit and leaves it alone when it is high enough already. The target is
    // capped at the hard limit, since an unprivileged process may not go beyond that. The limit
    // belongs to the process, so it stays raised for the tests that run after.
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    if (r.rlim_cur < wanted) {
        r.rlim_cur = std::min(wanted, r.rlim_max);
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

// The soft limit really in force. Callers read it after allowDescriptors, because the hard limit
// may have allowed less than was asked, and they size their connection counts from it.
size_t descriptorLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    return r.rlim_cur;
}

// Closes the descriptors in its destructor, so they are released even when a failed ASSERT returns
// from the test early. An entry of -1 does no harm: close just fails on it.
class Sockets {
public:
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
    std::vector<int> fds;
};

class ServingTest : public ServerTest {};

TEST_F(ServingTest, SlowAndIdleConnectionsDoNotHoldUpTheGame) {
    // Each round below costs six descriptors: three connections with both ends in this process.
    // With a limit of 4096 the sum is (4096 - 200) / 6 = 649, cut to 100; with a hard limit of 512
    // it would be 52 rounds.
    allowDescriptors(4096);
    // Far more than there are threads: each would have pinned one worker before.
    const size_t each = std::min<size_t>(100, (descriptorLimit() - 200) / 6);
    Sockets held;
    for (size_t i = 0; i < each; ++i) {
        int idle = connectRaw();  // connects and says nothing
        int slow = connectRaw();  // half a request, the rest never comes
        int kept = connectRaw();  // one request answered, then kept open
        ASSERT_GE(idle, 0);
        ASSERT_GE(slow, 0);
        ASSERT_GE(kept, 0);
        held.fds.insert(held.fds.end(), {idle, slow, kept});
        // No blank line ends these headers, so the server cannot treat the request as complete.
        std::string partial = "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        ASSERT_GT(::send(slow, partial.data(), partial.size(), MSG_NOSIGNAL), 0);
        std::string full = "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_GT(::send(kept, full.data(), full.size(), MSG_NOSIGNAL), 0);
        std::string pending;
        // readReply gives "" on failure, in which case "JP" is not found and the test stops here.
        ASSERT_NE(readReply(kept, pending).find("JP"), std::string::npos);
    }
    // Counted atomically because twenty threads report into it; the check itself waits until all
    // of them are joined.
    std::atomic<int> failed{0};
    std::vector<std::thread> games;
    for (int i = 0; i < 20; ++i)
        games.emplace_back([&] {
            if (!gameStartUp(port_)) ++failed;
        });
    for (auto& t : games) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GE(server_->openConnections(), 3 * each);  // still held, not dropped to make room
}

TEST_F(ServingTest, AFloodOfConnectionsIsAnswered) {
    allowDescriptors(4096);
    // Two descriptors per connection here, so a limit of 4096 gives (4096 - 200) / 2 = 1948, cut
    // to 400.
    const size_t count = std::min<size_t>(400, (descriptorLimit() - 200) / 2);
    Sockets s;
    // All connected before any is answered: the backlog has to hold them.
    for (size_t i = 0; i < count; ++i) {
        int fd = connectRaw();
        ASSERT_GE(fd, 0) << i;
        s.fds.push_back(fd);
    }
    const std::string req = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Every request is sent before the first reply is read, so all of them are outstanding at the
    // same time.
    for (int fd : s.fds) ASSERT_GT(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), 0);
    size_t answered = 0;
    for (int fd : s.fds) {
        std::string pending;
        // rfind with position 0 can match only at the very start, which makes this a cheap "starts
        // with" test.
        if (readReply(fd, pending).rfind("HTTP/1.1 200", 0) == 0) ++answered;
    }
    EXPECT_EQ(answered, count);
}

TEST_F(ServingTest, PipelinedRequestsAreAnsweredInOrder) {
    int fd = connectRaw();
    ASSERT_GE(fd, 0);
    Sockets s;
    s.fds.push_back(fd);
    const std::string body = "Mode=Property&Bundle=x";
    // One send carries all three requests. The server has to use the Content-Length of 22 to find
    // where the form ends and the last GET begins. Only that last request asks for a close, so the
    // connection must survive the first two replies.
    const std::string three = "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\n\r\n"
                              "POST " + std::string(kDataPath) + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body +
                              "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, three.data(), three.size(), MSG_NOSIGNAL), static_cast<ssize_t>(three.size()));
    // The same buffer goes into all three calls, because one receive can bring in more than one
    // reply and the surplus belongs to the next call.
    std::string pending;
    std::vector<std::string> replies;
    for (int i = 0; i < 3; ++i) replies.push_back(readReply(fd, pending));
    auto bodyOf = [](const std::string& r) { return r.substr(r.find("\r\n\r\n") + 4); };
    EXPECT_EQ(bodyOf(replies[0]), "JP");
    EXPECT_EQ(bodyOf(replies[1]), R"([{"Bundle":"All","Maintenance":"false"}])");
    EXPECT_EQ(bodyOf(replies[2]), "ok\n");
    EXPECT_TRUE(closedByServer(fd, 5000));
}

TEST_F(ServingTest, ASecondServerOnTheSamePortIsRefused) {
    // Shares the store and the log with the fixture's server. Only bind is called on it, so the
    // refusal has to come from there, with a message naming the port.
    HalvernServer second(*store_, *requestLog_);
    std::string error;
    EXPECT_EQ(second.bind("127.0.0.1", port_, &error), -1);
    EXPECT_NE(error.find(std::to_string(port_)), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_TRUE(gameStartUp(port_));  // the first one is unharmed
}

TEST_F(ServingTest, HealthAnswerAndADatabaseErrorLoggedOnce) {
    auto ok = get("/healthz");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "ok\n");

    // Takes a table away under the running server, so that requests which worked a moment ago now
    // fail in the database.
    db_->sql("DROP TABLE settings");
    for (int i = 0; i < 3; ++i) {
        auto r = get("/healthz");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_NE(r->body.find("Error"), std::string::npos);
        EXPECT_EQ(get("/appli/ipcheck_v2.php")->status, 500);
    }
    // Seven requests have been sent by now: one before the table was dropped and two in each of
    // the three rounds.
    std::string log = logAfter(7);
    // The second search starts one character after the first hit so that it cannot find the same
    // entry again. Six failing requests may leave just one such entry.
    size_t first = log.find(" error database message=");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(" error database ", first + 1), std::string::npos) << log;  // once per cause
    // Spaces inside the message are written as \x20, which keeps the message a single field of the
    // line.
    EXPECT_NE(log.find("no\\x20such\\x20table:\\x20settings"), std::string::npos) << log;
}

TEST_F(ServingTest, LoggedValuesCannotPassForFields) {
    post({{"Mode", "x status=200"}, {"Bundle", "b"}});
    rawExchange("GET /appli/a%20b%5Cx41/help.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string log = logAfter(2);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // time, address, method, path, mode=, status=, route=, ms=, id=: nine fields.
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 8) << line;
        EXPECT_EQ(line.find(" status="), line.rfind(" status=")) << line;
        EXPECT_EQ(line.find(" route="), line.find(' ', line.find(" status=") + 1)) << line;
    }
    EXPECT_NE(log.find("mode=x\\x20status=200 status=400"), std::string::npos) << log;
    EXPECT_NE(log.find("/appli/a\\x20b\\x5Cx41/help.php"), std::string::npos) << log;
}

TEST(RequestLogFile, RotatesAtItsSizeBoundKeepingWholeLines) {
    TempDir dir;
    const std::string path = (dir.path() / "requests.log").string();
    {
        // The inner block destroys the log before its files are examined. The forty lines hold 10
        // * 27 + 30 * 28 = 1110 characters without line ends, more than three files of 300 bytes
        // can take, so the oldest lines have to be dropped and no ".3" may appear.
        RequestLog log(path, 300, 2);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 40; ++i) log.write("line " + std::to_string(i) + " " + std::string(20, 'x'));
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_TRUE(std::filesystem::exists(path + ".2"));
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    for (const std::string& p : {path, path + ".1", path + ".2"}) {
        // The extra 40 bytes leave room for one whole line beyond the bound: the longest is 28
        // characters plus its line end.
        EXPECT_LE(std::filesystem::file_size(p), 300u + 40) << p;
        std::ifstream in(p);
        std::string line;
        while (std::getline(in, line)) EXPECT_EQ(line.rfind("line ", 0), 0u) << p << ": " << line;
    }
    // The newest lines are in the current file.
    std::ifstream current(path + ".1");
    std::string text((std::istreambuf_iterator<char>(current)), std::istreambuf_iterator<char>());
    std::ifstream newest(path);
    std::string last((std::istreambuf_iterator<char>(newest)), std::istreambuf_iterator<char>());
    EXPECT_NE((text + last).find("line 39 "), std::string::npos);
}

// Many request threads at once: every line whole, none lost, each thread's lines in the
// order written.
TEST(RequestLogFile, LinesFromManyThreadsAreWholeAndNoneIsLost) {
    TempDir dir;
    const std::string path = (dir.path() / "requests.log").string();
    constexpr int kThreads = 8, kLines = 2000;
    {
        RequestLog log(path, 0);
        ASSERT_TRUE(log.ok());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) log.write("t" + std::to_string(t) + " " + std::to_string(i) + " " + std::string(40, 'x'));
            });
        for (auto& t : threads) t.join();
    }
    std::ifstream in(path);
    std::vector<int> next(kThreads, 0);
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        char rest[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "t%d %d %63s", &t, &i, rest), 3) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]) << line;
        EXPECT_EQ(std::string(rest), std::string(40, 'x')) << line;
        next[t] = i + 1;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

// Short deadlines, so that the closing can be watched.
class DeadlineTest : public ServerTest {
protected:
    // The options must be in place before the base SetUp starts the server. Half a second is far
    // below the 8 s the test waits for a close, and the 2 s drain is well above the 300 ms pause
    // in the stop test.
    void SetUp() override {
        options_.headerSeconds = 0.5;
        options_.idleSeconds = 0.5;
        options_.drainSeconds = 2;
        ServerTest::SetUp();
    }
};

TEST_F(DeadlineTest, DawdlingConnectionsAreClosed) {
    Sockets s;
    int silent = connectRaw();
    int trickle = connectRaw();
    int kept = connectRaw();
    // Stored before they are checked, so that the good sockets are closed even if one of the three
    // failed to connect.
    s.fds = {silent, trickle, kept};
    for (int fd : s.fds) ASSERT_GE(fd, 0);
    std::string full = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(kept, full.data(), full.size(), MSG_NOSIGNAL);
    std::string pending;
    ASSERT_NE(readReply(kept, pending).find("200"), std::string::npos);
    // A header line a byte at a time keeps the connection busy, but not past the deadline.
    std::atomic<bool> closed{false};
    std::thread dribble([&] {
        // 240 bytes at 50 ms each take about 12 s, longer than the 8 s wait below, so the
        // connection cannot end in time by the client running out of bytes.
        const std::string slow = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a');
        for (char c : slow) {
            // MSG_NOSIGNAL turns writing to a closed connection into an error return; without it
            // SIGPIPE would end the test process.
            if (closed || ::send(trickle, &c, 1, MSG_NOSIGNAL) <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // EXPECT and not ASSERT: returning from here would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_TRUE(closedByServer(trickle, 8000));
    // Set before the join so that the sender gives up at its next byte even if the server never
    // closed the connection.
    closed = true;
    dribble.join();
    EXPECT_TRUE(closedByServer(silent, 8000));
    EXPECT_TRUE(closedByServer(kept, 8000));
    EXPECT_TRUE(gameStartUp(port_));
}

TEST_F(DeadlineTest, StopLetsTheRequestInFlightFinishAndClosesTheRest) {
    Sockets s;
    int idle = connectRaw();
    int busy = connectRaw();
    s.fds = {idle, busy};
    const std::string body = "Mode=Property&Bundle=x";
    const std::string head = "POST " + std::string(kDataPath) + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    // Complete headers but only "Mode=" of the 22 body bytes, so the request is begun and cannot
    // be answered yet.
    std::string first = head + body.substr(0, 5);
    ASSERT_GT(::send(busy, first.data(), first.size(), MSG_NOSIGNAL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server has begun the request

    // Called from a thread of its own so that this one can deliver the rest of the body while the
    // stop is under way.
    std::thread stopper([&] { server_->stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string rest = body.substr(5);
    ASSERT_GT(::send(busy, rest.data(), rest.size(), MSG_NOSIGNAL), 0);
    std::string pending;
    std::string reply = readReply(busy, pending);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    // The request did not ask for a close, so this header comes from the server's stopping and
    // tells the client not to reuse the connection.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"([{"Bundle":"All","Maintenance":"false"}])"), std::string::npos);
    stopper.join();
    EXPECT_TRUE(closedByServer(idle, 1000));
    // Nobody is let in any more.
    EXPECT_LT(connectRaw(), 0);
}

// Several server processes on one database, as behind a load balancer; here two
// servers in one process, each with a store (a connection) of its own. The fixture
// drops the first one's cache after each admin command; the second learns of the
// change by itself: on SQLite from the file, on PostgreSQL from the announcement,
// or at the latest when its cache runs out.
class SeveralServers : public ServerTest {};

TEST_F(SeveralServers, AnAdminChangeIsSeenByEachWithinTheCacheTime) {
    HalvernStore otherStore(dbPath());
    HalvernServer other(otherStore, *requestLog_);
    int otherPort = other.bind("127.0.0.1", 0);
    ASSERT_GT(otherPort, 0);
    std::thread t([&] { other.run(); });
    const double within = StoreOptions{}.cacheSeconds + 1;
    TestClient a("127.0.0.1", port_), b("127.0.0.1", otherPort);
    auto property = [&](TestClient& c) {
        auto r = c.Post(kDataPath, "Mode=Property&Bundle=" + kBundle, "application/x-www-form-urlencoded");
        return r ? r->body : std::string("(no reply)");
    };
    EXPECT_EQ(property(a), property(b));
    for (const char* state : {"on", "off", "on"}) {
        ASSERT_EQ(admin({"maintenance", state, "--bundle", kBundle}).status, 0);
        const std::string want =
            std::string("\"Maintenance\":\"") + (std::string(state) == "on" ? "true" : "false") + "\"}]";
        EXPECT_NE(property(a).find(want), std::string::npos) << state;
        EXPECT_NE(seenWithin(within, [&] { return property(b); }, want).find(want), std::string::npos) << state;
    }
    ASSERT_EQ(admin({"news", "add", "--en", "Both see it"}).status, 0);
    auto news = [&](TestClient& c) {
        return c.Post(kDataPath, "Mode=Nortification&OS=iOS&Bundle=" + kBundle, "application/x-www-form-urlencoded")
            ->body;
    };
    EXPECT_EQ(seenWithin(within, [&] { return news(b); }, "Both see it"), news(a));
    other.stop();
    t.join();
}

}  // namespace
}  // namespace halvern::test
