// The server as the game runs it in-process: start, answer, stop, start again.
#include "server/Embedded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/SmallDisk.h"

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

std::string countryFrom(const EmbeddedServer& server) {
    TestClient client("127.0.0.1", server.port());
    auto r = client.Get("/appli/ipcheck_v2.php");
    return r ? r->body : "(no answer)";
}

std::vector<std::filesystem::path> asideOf(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
    return out;
}

// A damaged database used to keep the game at the no-network alert for good: it is moved
// aside, kept, and a new one seeded in its place.
TEST(EmbeddedServer, ADamagedDatabaseIsKeptAsideAndANewOneSeeded) {
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 251);
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"not a database at all", garbage},
        {"a database's first bytes, then garbage", std::string("SQLite format 3\0", 16) + garbage},
        {"a few bytes", "oops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string db = (dir.path() / "halvern-server.db").string();
        std::ofstream(db, std::ios::binary) << c.bytes;
        EmbeddedServer server;
        std::string error;
        ASSERT_TRUE(server.start(db, &error)) << error;
        EXPECT_EQ(server.database().kind, DatabaseState::Reseeded);
        EXPECT_EQ(countryFrom(server), kSeedCountry);
        auto aside = asideOf(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        std::ifstream kept(aside[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.bytes) << "kept byte for byte";
        EXPECT_NE(server.database().note.find("was damaged"), std::string::npos) << server.database().note;
        EXPECT_NE(server.database().note.find("moved to " + aside[0].string()), std::string::npos);
        server.stop();
        // The new file is a database of its own now: the next start uses it as it is.
        ASSERT_TRUE(server.start(db, &error)) << error;
        EXPECT_EQ(server.database().kind, DatabaseState::File);
        EXPECT_EQ(asideOf(dir.path()).size(), 1u);
    }
}

// A folder the database cannot be made or written in used to stop the service, and so the
// game: it is served from memory, seeded, and the file (if any) is left as it is.
TEST(EmbeddedServer, AFolderThatTakesNoDatabaseIsServedFromMemory) {
    TempDir dir;
    std::ofstream(dir.path() / "a-file") << "not a folder";
    EmbeddedServer server;
    std::string error;
    for (const auto& db : {dir.path() / "no" / "such" / "folder.db", dir.path() / "a-file" / "halvern-server.db"}) {
        SCOPED_TRACE(db.string());
        ASSERT_TRUE(server.start(db.string(), &error)) << error;
        EXPECT_EQ(server.database().kind, DatabaseState::Memory);
        EXPECT_NE(server.database().note.find("cannot use " + db.string() + " (cannot open database"), std::string::npos)
            << server.database().note;
        EXPECT_EQ(countryFrom(server), kSeedCountry);
        server.stop();
    }

    // A real full disk and a real read-only folder, where this machine lets a test mount one.
    for (auto state : {tr::test::DiskState::Full, tr::test::DiskState::ReadOnly}) {
        TempDir disk;
        const std::string db = (disk.path() / "halvern-server.db").string();
        int rc = tr::test::onSmallDisk(disk.path().string(), state, [&] {
            EmbeddedServer inChild;
            std::string why;
            if (!inChild.start(db, &why)) return 10;
            if (inChild.database().kind != DatabaseState::Memory) return 11;
            if (countryFrom(inChild) != kSeedCountry) return 12;
            std::fprintf(stderr, "%s\n", inChild.database().note.c_str());
            return 0;
        });
        if (rc == tr::test::kNoSmallDisk) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(rc, 0) << (state == tr::test::DiskState::Full ? "full disk" : "read-only folder");
    }
}

}  // namespace
}  // namespace halvern::test
