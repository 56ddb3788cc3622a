// A PostgreSQL that stops answering (a stall, a lock, a lost network; here every one of
// its processes stopped with SIGSTOP) must cost requests a second, not the server. Runs
// on a cluster of its own (server.pgstall.*), which it stops and starts at will.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The cluster's postmaster and all its children, stopped while this lives.
class StoppedCluster {
public:
    StoppedCluster() {
        const char* state = std::getenv("HALVERN_TEST_PG_STATE");
        const std::string dir = state ? firstLine(std::string(state) + "/dir") : "";
        const std::string postmaster = firstLine(dir + "/data/postmaster.pid");
        if (postmaster.empty()) return;
        pid_t pm = std::stoi(postmaster);
        // The postmaster first, so that it makes no new child meanwhile.
        if (kill(pm, SIGSTOP) == 0) pids_.push_back(pm);
        for (pid_t child : childrenOf(pm))
            if (kill(child, SIGSTOP) == 0) pids_.push_back(child);
    }
    ~StoppedCluster() {
        for (pid_t p : pids_) kill(p, SIGCONT);
    }
    bool stopped() const { return pids_.size() > 1; }

private:
    static std::vector<pid_t> childrenOf(pid_t parent) {
        std::vector<pid_t> out;
        DIR* proc = opendir("/proc");
        if (!proc) return out;
        while (dirent* e = readdir(proc)) {
            char* end = nullptr;
            long pid = std::strtol(e->d_name, &end, 10);
            if (*end || pid <= 0) continue;
            // /proc/PID/stat: pid (comm) state ppid ...; comm may hold spaces, so from the last ')'.
            std::string stat = firstLine("/proc/" + std::string(e->d_name) + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            long ppid = 0;
            char st = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &st, &ppid) == 2 && ppid == parent)
                out.push_back(static_cast<pid_t>(pid));
        }
        closedir(proc);
        return out;
    }
    std::vector<pid_t> pids_;
};

// Seconds since start.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(DatabaseStall, AnswersWithinTheBoundsStopsOnSigtermAndRecovers) {
    if (!TestDatabase::onPostgres()) GTEST_SKIP() << "needs the PostgreSQL test cluster";
    if (std::string why = TestDatabase::postgresUnavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    TestDatabase db(dir.path());
    Served s;
    serve(s, {"--port", "0", "--db", db.name()});
    ASSERT_GT(s.port, 0) << s.firstLine;

    const std::string form = "application/x-www-form-urlencoded";
    const std::string property = "Mode=Property&Bundle=" + std::string(kSeedBundle);
    TestClient c("127.0.0.1", s.port);
    // No reply within 2 s counts as none.
    c.set_connection_timeout(2);
    c.set_read_timeout(2);
    ASSERT_EQ(c.Get("/healthz")->status, 200);
    ASSERT_EQ(c.Post(kDataPath, property, form)->status, 200);

    {
        StoppedCluster stopped;
        ASSERT_TRUE(stopped.stopped());
        // Past the cache's time, so that the requests need the database.
        std::this_thread::sleep_for(std::chrono::duration<double>(StoreOptions{}.cacheSeconds + 0.2));
        // Several of each: the first waits out its deadline, the later ones are told at once.
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            auto health = c.Get("/healthz");
            ASSERT_TRUE(health) << "no answer to /healthz within 2 s, round " << i;
            EXPECT_EQ(health->status, 503);
            auto game = c.Post(kDataPath, property, form);
            ASSERT_TRUE(game) << "no answer to a game request within 2 s, round " << i;
            EXPECT_EQ(game->status, 500);
            EXPECT_NE(game->body.find("Error"), std::string::npos) << game->body;
            EXPECT_LT(since(start), 4.0);
        }
    }

    // Going again: the server finds it without being restarted.
    auto start = Clock::now();
    int status = 0;
    while (since(start) < 10) {
        auto r = c.Post(kDataPath, property, form);
        if (r && (status = r->status) == 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
    EXPECT_EQ(c.Get("/healthz")->status, 200);

    // SIGTERM while the database is stopped and a request waits on it.
    StoppedCluster stopped;
    ASSERT_TRUE(stopped.stopped());
    std::this_thread::sleep_for(std::chrono::duration<double>(StoreOptions{}.cacheSeconds + 0.2));
    std::thread waiting([&] {
        TestClient other("127.0.0.1", s.port);
        other.set_read_timeout(5);
        other.Post(kDataPath, property, form);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    start = Clock::now();
    kill(s.pid, SIGTERM);
    int exit = 0;
    pid_t done = 0;
    while (since(start) < 5 && (done = waitpid(s.pid, &exit, WNOHANG)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waiting.join();
    ASSERT_EQ(done, s.pid) << "still running 5 s after SIGTERM";
    s.pid = -1;
    EXPECT_TRUE(WIFEXITED(exit));
    EXPECT_EQ(WEXITSTATUS(exit), 0);
}

}  // namespace
}  // namespace halvern::test
