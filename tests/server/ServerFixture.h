// A live server on a free loopback port over a fresh database, plus helpers
// to talk to it the way the app does and the way a hostile client might.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Admin.h"
#include "HalvernServer.h"
#include "HalvernStore.h"
#include "TestClient.h"
#include "support/TempDir.h"

namespace halvern::test {

inline constexpr const char* kDataPath = "/appli/AppProperty/mysql_GetData.php";

// A directory of its own per test, so tests can run in parallel.
using tr::test::TempDir;

// The database a test runs on: a SQLite file in dir, or, when the tests run
// against PostgreSQL (HALVERN_TEST_PG_STATE names the folder pg_cluster.sh
// wrote), a schema of its own on the test cluster, dropped again at the end.
class TestDatabase {
public:
    explicit TestDatabase(const std::filesystem::path& dir);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Why the tests that need PostgreSQL cannot run; "" when they can, or when
    // the tests run on SQLite.
    static std::string postgresUnavailable();
    static bool onPostgres();
    // The address of the cluster's own database, without a schema of ours.
    static std::string postgresBaseUrl();

    const std::string& name() const { return name_; }
    // Fixed SQL straight to the database, past the store: for breaking it on purpose.
    void sql(const char* statement) const;

private:
    std::string name_;
    std::string schema_;
};

struct AdminResult {
    int status;
    std::string out;
    std::string err;
};

// A started `halvern-server serve` with its port read from the first line of its
// output; killed when it goes out of scope.
struct Served {
    pid_t pid = -1;
    int port = -1;
    FILE* out = nullptr;
    std::string firstLine;
    ~Served();
    // Exit status after SIGTERM, or -1.
    int terminate();
};

// Starts `halvern-server serve args...`; port stays -1 when it did not say where it listens.
void serve(Served& s, const std::vector<std::string>& args, bool captureStderr = false);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Form POST to the data path, fields in the order given.
    TestClient::Result post(const std::vector<std::pair<std::string, std::string>>& fields);
    TestClient::Result postRaw(const std::string& body, const std::string& contentType);
    TestClient::Result get(const std::string& path);

    // Sends bytes as they are and returns the whole reply text; for requests
    // a well-behaved client library would refuse to produce.
    std::string rawExchange(const std::string& request);

    // A plain connection to the server (10 s receive time-out), or -1.
    int connectRaw() const;
    // Waits up to timeoutMs for the server to close fd, reading and dropping
    // whatever comes first; true when it did.
    static bool closedByServer(int fd, int timeoutMs);
    // Reads one reply (headers and a Content-Length body) from fd; "" on failure.
    static std::string readReply(int fd, std::string& pending);

    // Runs `admin --db <this test's database> args...` against the same file
    // the server is serving, through a separate connection, like the real command.
    // On PostgreSQL the server's cache is then dropped, as the command's announcement
    // would do a moment later: these tests are about what a request sees after a
    // change; how soon another server sees it is SeveralServers' and CacheTest's part.
    AdminResult admin(std::vector<std::string> args);

    // A SQLite file, or a postgresql:// address.
    std::string dbPath() const { return db_->name(); }
    int64_t rows(const std::string& table) { return store_->countRows(table); }
    // The log line is written just after the reply goes out, so wait for it.
    std::string logAfter(size_t lines);

    TempDir dir_;
    std::unique_ptr<TestDatabase> db_;
    // Set before ServerTest::SetUp to serve with other options.
    ServerOptions options_;
    StoreOptions storeOptions_;
    std::unique_ptr<HalvernStore> store_;
    std::mutex logMutex_;
    std::string log_;
    std::unique_ptr<RequestLog> requestLog_;
    std::unique_ptr<HalvernServer> server_;
    std::thread thread_;
    int port_ = -1;
    std::unique_ptr<TestClient> client_;
};

// Asks until the answer holds want, or the time is up; the last answer. For what
// another server sees of a change: at once as a rule, within its cache's time at most.
std::string seenWithin(double seconds, const std::function<std::string()>& ask, const std::string& want);

}  // namespace halvern::test
