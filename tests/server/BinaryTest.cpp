// The built program as scripts use it: start on port 0, read the port from
// the first line, ask it something, stop it with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

// Runs the compiled server as separate processes and checks what a calling script can see: the
// first output line, replies over TCP, exit codes, the request log and the database left behind.
// The first test does the pipe, fork and exec by hand; later ones leave that to serve(), which
// fills a Served with pid, port and first line, and to terminate(), whose result is the exit code.
// Admin commands run against the same database while servers are up, so a change travels between
// processes only through that database. The port must be known before a client can connect, and
// the server must have ended before its log or file is judged.
TEST(ServerBinary, ServesOnAChosenPortAndStopsOnSigterm) {
    TempDir dir;
    std::string db = (dir.path() / "h.db").string();
    std::string logPath = (dir.path() / "requests.log").string();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // The variadic list has to end in a null pointer of pointer type, hence the cast.
        execl(HALVERN_SERVER_BIN, HALVERN_SERVER_BIN, "serve", "--port", "0", "--db", db.c_str(), "--log",
              logPath.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the test program, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // With the parent's write end still open, a child that died silently would never produce end
    // of file, and fgets below would hang instead of failing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    // Blocks until the child prints a line or exits, so this is also the wait for start-up; no
    // sleep is needed.
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    std::cmatch m;
    // regex_match must cover the whole line, newline included. The match holds pointers into line,
    // which therefore has to outlive it.
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+)\n)"))) << line;
    int port = std::stoi(m[1]);

    TestClient client("127.0.0.1", port);
    auto r = client.Get("/appli/ipcheck_v2.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "JP");

    // The admin command changes the file the running process serves.
    std::string cmd = std::string(HALVERN_SERVER_BIN) + " admin --db '" + db + "' maintenance on >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto p = client.Post(kDataPath, "Mode=Property&Bundle=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, R"([{"Bundle":"All","Maintenance":"true"}])");

    kill(pid, SIGTERM);
    int status = 0;
    // Reaping the child first means its log is finished before it is read below. The status also
    // separates a normal exit from death by an unhandled SIGTERM, for which WIFEXITED is false.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Closes out[0] too. Doing it only after the child has ended keeps a late write to stdout from
    // hitting a pipe without a reader.
    fclose(f);

    std::ifstream log(logPath);
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_NE(first.find("GET /appli/ipcheck_v2.php mode=- status=200"), std::string::npos) << first;
    EXPECT_NE(second.find("mode=Property status=200"), std::string::npos) << second;
}

TEST(ServerBinary, ASecondServeOnATakenPortExitsNamingThePort) {
    TempDir dir;
    Served first;
    serve(first, {"--port", "0", "--db", (dir.path() / "a.db").string()});
    ASSERT_GT(first.port, 0);
    Served second;
    // The second server gets a database of its own, so the port is the only thing the two compete
    // for.
    serve(second, {"--port", std::to_string(first.port), "--db", (dir.path() / "b.db").string()}, true);
    EXPECT_EQ(second.port, -1);
    int status = 0;
    ASSERT_EQ(waitpid(second.pid, &status, 0), second.pid);
    // The child is already reaped and the system may reuse its number, so Served must not keep it.
    second.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    // Distinct from the 2 of a bad command line and the 1 of an admin command on a missing file,
    // so a script can tell a taken port from both.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const std::string message = second.firstLine;
    EXPECT_NE(message.find(":" + std::to_string(first.port)), std::string::npos) << message;
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
    EXPECT_EQ(first.terminate(), 0);
}

TEST(ServerBinary, SigtermWithSlowClientsStopsPromptlyAndLeavesTheDatabaseWhole) {
    TempDir dir;
    const std::string db = (dir.path() / "h.db").string();
    Served s;
    serve(s, {"--port", "0", "--db", db, "--log", (dir.path() / "log").string()});
    ASSERT_GT(s.port, 0);
    std::vector<int> slow;
    // Odd clients send a GET that stops inside a header, with no blank line. Even ones promise 99
    // body bytes and send the 5 of "Mode=", leaving the server waiting for 94 more.
    for (int i = 0; i < 20; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(s.port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Half stop inside their headers, half inside their body.
        const char* partial = i % 2 ? "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                    : "POST /appli/AppProperty/mysql_GetData.php HTTP/1.1\r\nHost: x\r\n"
                                      "Content-Length: 99\r\n\r\nMode=";
        send(fd, partial, strlen(partial), MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    ASSERT_EQ(std::system((std::string(HALVERN_SERVER_BIN) + " admin --db '" + db + "' news add --en hi >/dev/null").c_str()), 0);
    // The slow sockets are still open here on purpose: closing them first would end the server's
    // reads and there would be nothing left to wait for.
    EXPECT_EQ(s.terminate(), 0);
    for (int fd : slow) close(fd);
    // Whole and checkpointed: nothing left in a write-ahead log.
    HalvernStore store(db, HalvernStore::Open::MustExist);
    EXPECT_EQ(store.notices().size(), 1u);
    // Given an error_code, file_size returns the largest value for a missing file instead of
    // throwing, so 0 means the log exists and is empty. The store opened above is still open at
    // this point.
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(db + "-wal", ec), 0u);
}

TEST(ServerBinary, AdminOnAMissingFileNeedsCreate) {
    TempDir dir;
    const std::string db = (dir.path() / "typo.db").string();
    const std::string admin = std::string(HALVERN_SERVER_BIN) + " admin --db '" + db + "' ";
    // The refused run has to come before the one with --create, which makes the file. std::system
    // returns a wait status, so the exit code must be taken out with WEXITSTATUS.
    int status = std::system((admin + "maintenance on >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::filesystem::exists(db));
    status = std::system((admin + "--create maintenance on >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(HalvernStore(db, HalvernStore::Open::MustExist).makerMaintenance());
}

// Two server processes on one database (SQLite here, PostgreSQL in the pg run):
// an admin change through the command reaches each within its cache's time.
class SeveralServerProcesses : public ServerTest {};

TEST_F(SeveralServerProcesses, AnAdminChangeIsSeenThroughEach) {
    Served one, two;
    serve(one, {"--port", "0", "--db", dbPath()});
    serve(two, {"--port", "0", "--db", dbPath()});
    ASSERT_GT(one.port, 0);
    ASSERT_GT(two.port, 0);
    // The servers are started without --cache-seconds, so the default applies; the extra second is
    // slack for the polling and the requests.
    const double within = StoreOptions{}.cacheSeconds + 1;
    TestClient a("127.0.0.1", one.port), b("127.0.0.1", two.port);
    auto property = [&](TestClient& c) {
        auto r = c.Post(kDataPath, "Mode=Property&Bundle=x", "application/x-www-form-urlencoded");
        return r ? r->body : std::string("(no reply)");
    };
    auto country = [](TestClient& c) {
        auto r = c.Get("/appli/ipcheck_v2.php");
        return r ? r->body : std::string("(no reply)");
    };
    // Asking both processes before the change makes each read the old value, so the later answers
    // show it being replaced, not read for the first time.
    EXPECT_EQ(property(a), R"([{"Bundle":"All","Maintenance":"false"}])");
    EXPECT_EQ(property(b), property(a));
    ASSERT_EQ(admin({"maintenance", "on"}).status, 0);
    const std::string on = R"([{"Bundle":"All","Maintenance":"true"}])";
    EXPECT_EQ(seenWithin(within, [&] { return property(a); }, on), on);
    EXPECT_EQ(seenWithin(within, [&] { return property(b); }, on), on);
    ASSERT_EQ(admin({"country", "US"}).status, 0);
    // The order is turned round from the check above: whichever process is polled second has also
    // had the first one's waiting time.
    EXPECT_EQ(seenWithin(within, [&] { return country(b); }, "US"), "US");
    EXPECT_EQ(seenWithin(within, [&] { return country(a); }, "US"), "US");
    EXPECT_EQ(one.terminate(), 0);
    EXPECT_EQ(two.terminate(), 0);
}

TEST(ServerBinary, BadCommandLines) {
    // The empty string runs the program with no command. 70000 is past 65535, the highest TCP
    // port, and --web-root lacks its value. A line wrongly accepted would start a server and
    // std::system would not return.
    for (const char* args : {"", "serve --port abc", "serve --port 70000", "serve --bogus 1", "launch",
                             "serve --threads 0", "serve --header-timeout soon", "serve --log-max-bytes -1",
                             "serve --web-root", "serve --cache-seconds -1", "serve --cache-seconds 61"}) {
        std::string cmd = std::string(HALVERN_SERVER_BIN) + " " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    }
}

}  // namespace
}  // namespace halvern::test
