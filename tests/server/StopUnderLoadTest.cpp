// Stopping while clients keep connecting: the process ends with status 0 every
// time (the HTTP library once aborted about one stop in 400 here), and every
// client is either refused or answered, never cut off. A short loop runs with
// the tests; TR_LONG_TESTS=1 runs the long one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

#include "ServerFixture.h"
#include "server/Embedded.h"

namespace halvern::test {
namespace {

// Only the variable's presence counts, so TR_LONG_TESTS=0 or an empty value picks the long run
// too.
int rounds(int shortRun, int longRun) { return std::getenv("TR_LONG_TESTS") ? longRun : shortRun; }

enum class Outcome { Answered, Refused, Cut };

// One connection, one request; what became of it. A connection not let in at once
// (its opening dropped while the server stops) counts as refused: trying again, it is.
Outcome askOnce(int port) {
    // Non-blocking, so that the opening can be given up after 100 ms; a blocking connect would
    // wait as long as the kernel keeps retrying.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto refused = [&] {
        ::close(fd);
        return Outcome::Refused;
    };
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ECONNREFUSED) return refused();
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // The socket turns writable once the opening has ended either way, and SO_ERROR then tells
        // how. Nothing within 100 ms is the dropped opening, counted as refused.
        if (errno != EINPROGRESS || ::poll(&p, 1, 100) != 1) return refused();
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == ECONNREFUSED) return refused();
        if (err != 0) {
            ::close(fd);
            return Outcome::Cut;
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // With Connection: close the server ends the stream after its reply, which is what ends the
    // reading loop below.
    const std::string req = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string reply;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the whole test program.
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
        char buf[1024];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // The status is not looked at: a 503 with a complete head is an answer too. A reset or five
    // silent seconds before the blank line make a Cut.
    return reply.rfind("HTTP/1.1 ", 0) == 0 && reply.find("\r\n\r\n") != std::string::npos ? Outcome::Answered
                                                                                           : Outcome::Cut;
}

struct Tally {
    std::atomic<int> answered{0}, refused{0}, cut{0};
    void add(Outcome o) { ++(o == Outcome::Answered ? answered : o == Outcome::Refused ? refused : cut); }
};

TEST(StopUnderLoad, SigtermWhileClientsConnectEndsCleanEveryTime) {
    TempDir dir;
    const std::string db = (dir.path() / "h.db").string();
    const std::string log = (dir.path() / "requests.log").string();
    std::mt19937 random(7);
    Tally tally;
    const int n = rounds(20, 500);
    for (int round = 0; round < n; ++round) {
        Served server;
        serve(server, {"--port", "0", "--db", db, "--log", log});
        ASSERT_GT(server.port, 0) << server.firstLine;
        const int port = server.port;
        const pid_t pid = server.pid;

        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&] {
                while (!done) tally.add(askOnce(port));
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 60));
        kill(pid, SIGTERM);
        int status = 0;
        const pid_t waited = waitpid(pid, &status, 0);
        // Once reaped, the number may go to another process, so it must not be signalled or waited
        // for again.
        server.pid = -1;
        // The clients go on until the process is gone, so they connect through the whole stop and
        // find the port closed after it. They are joined before the ASSERTs, which return from the
        // test: destroying a thread not yet joined terminates the program.
        done = true;
        for (auto& t : clients) t.join();
        ASSERT_EQ(waited, pid);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
    EXPECT_EQ(tally.cut, 0) << tally.answered << " answered, " << tally.refused << " refused";
    // Without these two checks, a run in which no client got through would pass with cut at 0.
    EXPECT_GT(tally.answered, 0);
    EXPECT_GT(tally.refused, 0);
}

TEST(StopUnderLoad, TheBuiltInServiceStartsAndStopsUnderAClient) {
    TempDir dir;
    const std::string db = (dir.path() / "h.db").string();
    Tally tally;
    const int n = rounds(50, 2000);
    for (int round = 0; round < n; ++round) {
        EmbeddedServer server;
        std::string error;
        ASSERT_TRUE(server.start(db, &error)) << error;
        const int port = server.port();
        std::atomic<bool> done{false};
        std::thread client([&] {
            while (!done) tally.add(askOnce(port));
        });
        // Waits of 0 to 4 ms in turn (round 7 waits 2 ms) put the stop close to the start, perhaps
        // before a request is through; so only cut is checked at the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        server.stop();
        done = true;
        client.join();
    }
    EXPECT_EQ(tally.cut, 0) << tally.answered << " answered, " << tally.refused << " refused";
}

}  // namespace
}  // namespace halvern::test
