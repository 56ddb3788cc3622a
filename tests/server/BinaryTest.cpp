// The built program as scripts use it: start on port 0, read the port from
// the first line, ask it something, stop it with SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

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
        execl(HALVERN_SERVER_BIN, HALVERN_SERVER_BIN, "serve", "--port", "0", "--db", db.c_str(), "--log",
              logPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    std::cmatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+)\n)"))) << line;
    int port = std::stoi(m[1]);

    httplib::Client client("127.0.0.1", port);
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
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(f);

    std::ifstream log(logPath);
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_NE(first.find("GET /appli/ipcheck_v2.php mode=- status=200"), std::string::npos) << first;
    EXPECT_NE(second.find("mode=Property status=200"), std::string::npos) << second;
}

TEST(ServerBinary, BadCommandLines) {
    for (const char* args : {"", "serve --port abc", "serve --port 70000", "serve --bogus 1", "launch"}) {
        std::string cmd = std::string(HALVERN_SERVER_BIN) + " " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    }
}

}  // namespace
}  // namespace halvern::test
