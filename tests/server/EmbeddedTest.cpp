// The server as the game runs it in-process: start, answer, stop, start again.
#include "server/Embedded.h"

#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

TEST(EmbeddedServer, StartsOnAFreePortSeedsAndStopsAgain) {
    TempDir dir;
    const std::string db = (dir.path() / "embedded.db").string();
    EmbeddedServer server;
    EXPECT_EQ(server.port(), 0);
    std::string error;
    ASSERT_TRUE(server.start(db, &error)) << error;
    ASSERT_GT(server.port(), 0);
    {
        TestClient client("127.0.0.1", server.port());
        auto r = client.Get("/appli/ipcheck_v2.php");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, kSeedCountry);
    }
    EXPECT_FALSE(server.start(db, &error));
    EXPECT_NE(error.find("running"), std::string::npos) << error;
    server.stop();
    EXPECT_EQ(server.port(), 0);
    server.stop();

    // The same file again: what the admin changed is kept, not reseeded.
    HalvernStore(db).setCountry("US");
    ASSERT_TRUE(server.start(db, nullptr));
    TestClient client("127.0.0.1", server.port());
    auto r = client.Get("/appli/ipcheck_v2.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "US");
}

TEST(EmbeddedServer, ADatabaseThatCannotBeOpenedIsAnError) {
    TempDir dir;
    EmbeddedServer server;
    std::string error;
    EXPECT_FALSE(server.start((dir.path() / "no" / "such" / "dir.db").string(), &error));
    EXPECT_NE(error.find("database"), std::string::npos) << error;
    EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace halvern::test
