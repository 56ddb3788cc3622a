// The cache of what the start-up requests read: one read serves many requests, and
// a change, by the admin command or past it, is seen at once or within the cache time.
// On SQLite and, in the pg run, on PostgreSQL.
#include <nlohmann/json.hpp>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

const std::string kCachedBundle = kSeedBundle;

class CacheTest : public ServerTest {
protected:
    // Each of the four start-up requests, and a page; the body, or why there is none.
    std::string ask(const std::string& what) {
        TestClient::Result r;
        if (what == "country") r = get("/appli/ipcheck_v2.php");
        if (what == "property") r = post({{"Mode", "Property"}, {"Bundle", kCachedBundle}});
        if (what == "devices") r = post({{"Mode", "CommonInfo"}});
        if (what == "news") r = post({{"Mode", "Nortification"}, {"OS", "Android"}, {"Bundle", kCachedBundle}});
        if (what == "page") r = get("/appli/tamblereversi/help.php?Lang=En");
        if (!r) return "(no reply)";
        return std::to_string(r->status) + " " + r->body;
    }
    // The admin command as another process would run it: nothing here is told.
    int adminElsewhere(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", dbPath()});
        std::ostringstream out, err;
        return runAdmin(args, out, err);
    }
};

class LongCacheTest : public CacheTest {
protected:
    // Longer than any test: what shows a change is the change's own news, not the clock.
    void SetUp() override {
        storeOptions_.cacheSeconds = 600;
        CacheTest::SetUp();
    }
};

TEST_F(LongCacheTest, TheStartUpRequestsAreAnsweredFromOneRead) {
    for (int i = 0; i < 25; ++i)
        for (const char* what : {"country", "property", "devices", "news"})
            ASSERT_EQ(ask(what).substr(0, 4), "200 ") << what;
    StoreStats s = store_->stats();
    // One read, and one more for each time the cache was dropped: on PostgreSQL the
    // listener's connection, lost or slow to open on a loaded machine, drops it too.
    EXPECT_EQ(s.cacheMisses, 1 + s.changesSeen);
    EXPECT_LE(s.changesSeen, 4u);
    EXPECT_EQ(s.cacheHits + s.cacheMisses, 100u);
    EXPECT_EQ(s.errors, 0u);
    // The same at /metrics.
    auto metrics = get("/metrics");
    ASSERT_TRUE(metrics);
    const std::string text = metrics->body;
    const std::string hits = "# TYPE halvern_cache_hits_total counter\nhalvern_cache_hits_total " +
                             std::to_string(s.cacheHits) + "\n";
    const std::string misses = "halvern_cache_misses_total " + std::to_string(s.cacheMisses) + "\n";
    for (const std::string& line : {hits, misses, std::string("halvern_db_timeouts_total 0\n"),
                                    std::string("halvern_db_stalled 0\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(LongCacheTest, EveryKindOfChangeIsSeenAtOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> change;
        std::string shows;
    };
    const std::vector<Case> cases = {
        {"property", {"maintenance", "on"}, R"("Bundle":"All","Maintenance":"true")"},
        {"property", {"version", "--platform", "android", "--version", "1.2.0"}, R"("AndroidVer":"1.2.0")"},
        {"country", {"country", "US"}, "200 US"},
        {"devices", {"device", "add", "--kind", "iPadModel", "--data", "iPad99"}, "iPad99"},
        {"news", {"news", "add", "--en", "Fresh news"}, "Fresh news"},
        {"page", {"page", "set", "--folder", "tamblereversi", "--page", "help", "--lang", "en", "--title",
                  "New help", "--body", "<p>new</p>"}, "New help"},
    };
    for (const auto& c : cases) ask(c.what);
    for (const auto& c : cases) {
        ASSERT_EQ(ask(c.what).find(c.shows), std::string::npos) << c.what;
        ASSERT_EQ(adminElsewhere(c.change), 0) << c.what;
        // SQLite: the next request, by the file's data version. PostgreSQL: as soon as the
        // announcement is in, a moment; the bound is only there to end a failing test.
        const std::string seen = TestDatabase::onPostgres() ? seenWithin(5, [&] { return ask(c.what); }, c.shows)
                                                            : ask(c.what);
        EXPECT_NE(seen.find(c.shows), std::string::npos) << c.what << ": " << seen;
    }
}

// Each request thread looks for changes on a connection of its own: a change must reach
// the requests of every thread, also of those that have served nothing before it.
TEST_F(LongCacheTest, AChangeIsSeenOnEveryConnectionWhicheverThreadServesIt) {
    auto property = [](TestClient& c) {
        auto r = c.Post(kDataPath, "Mode=Property&Bundle=" + kCachedBundle, "application/x-www-form-urlencoded");
        return r ? std::to_string(r->status) + " " + r->body : std::string("(no reply)");
    };
    ASSERT_NE(property(*client_).find(R"("Maintenance":"false")"), std::string::npos);
    ASSERT_EQ(adminElsewhere({"maintenance", "on"}), 0);
    const std::string want = R"("Bundle":"All","Maintenance":"true")";
    // Held open together, the connections are shared out among the server's threads.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<TestClient>("127.0.0.1", port_));
        TestClient& c = *clients.back();
        const std::string seen = TestDatabase::onPostgres() ? seenWithin(5, [&] { return property(c); }, want)
                                                            : property(c);
        EXPECT_NE(seen.find(want), std::string::npos) << i << ": " << seen;
    }
}

TEST_F(CacheTest, AChangeMadePastTheAdminCommandIsSeenWithinTheCacheTime) {
    ASSERT_NE(ask("property").find(R"("Maintenance":"false")"), std::string::npos);
    // Plain SQL, as an operator might: no announcement.
    db_->sql("UPDATE settings SET value = '1' WHERE key = 'maintenance'");
    const std::string want = R"("Bundle":"All","Maintenance":"true")";
    EXPECT_NE(seenWithin(storeOptions_.cacheSeconds + 1, [&] { return ask("property"); }, want).find(want),
              std::string::npos);
}

// PostgreSQL ends every connection of the server (a restart, an operator's
// pg_terminate_backend): the pool opens its connections again and the listener comes
// back, so a change is still seen without waiting out the cache.
TEST_F(LongCacheTest, ConnectionsEndedByTheDatabaseAreOpenedAgain) {
    if (!TestDatabase::onPostgres()) GTEST_SKIP() << "a PostgreSQL matter";
    const std::string name = "cache-test-" + std::to_string(getpid());
    HalvernStore store(dbPath() + "&application_name=" + name, HalvernStore::Open::MustExist, storeOptions_);
    HalvernServer server(store, *requestLog_);
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread t([&] { server.run(); });
    TestClient c("127.0.0.1", port);
    auto property = [&] {
        auto r = c.Post(kDataPath, "Mode=Property&Bundle=" + kCachedBundle, "application/x-www-form-urlencoded");
        return r ? std::to_string(r->status) + " " + r->body : std::string("(no reply)");
    };
    ASSERT_EQ(property().substr(0, 4), "200 ");
    ASSERT_GE(store.stats().connections, 1u);
    db_->sql(("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + name + "'")
                 .c_str());
    ASSERT_EQ(adminElsewhere({"maintenance", "on"}), 0);
    const std::string want = R"("Bundle":"All","Maintenance":"true")";
    EXPECT_NE(seenWithin(5, property, want).find(want), std::string::npos);
    ASSERT_EQ(adminElsewhere({"maintenance", "off"}), 0);
    const std::string off = R"("Bundle":"All","Maintenance":"false")";
    EXPECT_NE(seenWithin(5, property, off).find(off), std::string::npos);
    server.stop();
    t.join();
}

}  // namespace
}  // namespace halvern::test
