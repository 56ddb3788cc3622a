// The server as the game runs it in-process: start, answer, stop, start again.
#include "server/Embedded.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

// One server object goes through its whole life here: port 0 while stopped, a real port while
// running, port 0 again after stop(), then a second start on the same file.
TEST(EmbeddedServer, StartsOnAFreePortSeedsAndStopsAgain) {
    TempDir dir;
    const std::string db = (dir.path() / "embedded.db").string();
    EmbeddedServer server;
    EXPECT_EQ(server.port(), 0);
    std::string error;
    ASSERT_TRUE(server.start(db, &error)) << error;
    ASSERT_GT(server.port(), 0);
    {
        // The inner block ends the client's life before the server is stopped further down.
        TestClient client("127.0.0.1", server.port());
        auto r = client.Get("/appli/ipcheck_v2.php");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, kSeedCountry);
    }
    // A second start() on a running server is refused with a message and does not replace the
    // running one.
    EXPECT_FALSE(server.start(db, &error));
    EXPECT_NE(error.find("running"), std::string::npos) << error;
    server.stop();
    EXPECT_EQ(server.port(), 0);
    // Stopping a server that is already stopped must do no harm.
    server.stop();

    // The same file again: what the admin changed is kept, not reseeded.
    HalvernStore(db).setCountry("US");
    // The error pointer may be null. The seed would answer kSeedCountry again, so "US" shows that
    // the stored value survived the restart.
    ASSERT_TRUE(server.start(db, nullptr));
    TestClient client("127.0.0.1", server.port());
    auto r = client.Get("/appli/ipcheck_v2.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "US");
}

TEST(EmbeddedServer, ServesTheWebGameAndLogsWhenAsked) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "web");
    std::ofstream(dir.path() / "web" / "index.html") << "<!DOCTYPE html><title>web game</title>";
    EmbeddedServer server;
    EmbeddedOptions options;
    options.webRoot = (dir.path() / "web").string();
    options.logPath = (dir.path() / "requests.log").string();
    std::string error;
    ASSERT_TRUE(server.start((dir.path() / "e.db").string(), &error, options)) << error;
    TestClient client("127.0.0.1", server.port());
    auto r = client.Get("/play/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("web game"), std::string::npos);
    server.stop();
    // The log is read only after stop(). A GET carries no mode, hence the dash in the line.
    std::ifstream log(options.logPath);
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find("GET /play/ mode=- status=200"), std::string::npos) << line;

    // A missing web root alone makes start() fail, since the same database file was opened without
    // trouble above.
    options.webRoot = (dir.path() / "none").string();
    EXPECT_FALSE(server.start((dir.path() / "e.db").string(), &error, options));
    EXPECT_NE(error.find("web root"), std::string::npos) << error;
}

TEST(EmbeddedServer, ADatabaseThatCannotBeOpenedIsAnError) {
    TempDir dir;
    EmbeddedServer server;
    std::string error;
    // The parent directories do not exist, so the file cannot be created. After the failed start
    // the port must still read 0.
    EXPECT_FALSE(server.start((dir.path() / "no" / "such" / "dir.db").string(), &error));
    EXPECT_NE(error.find("database"), std::string::npos) << error;
    EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace halvern::test
