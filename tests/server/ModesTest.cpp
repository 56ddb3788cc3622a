// The four start-up requests, as the app sends them, on a fresh database and
// after the admin command has changed it under the running server.
#include <nlohmann/json.hpp>

#include <atomic>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

using nlohmann::json;

const std::string kBundle = kSeedBundle;

// Fixture whose helpers send one kind of request each and check the status, so that the tests can
// look at the content alone.
class ModesTest : public ServerTest {
protected:
    // Returns the parsed rows, "All" first and then the app's own if the bundle is known. ASSERT
    // cannot be used in a function that returns a value, so a request without a reply is recorded
    // by EXPECT and gives a null json.
    json property(const std::string& bundle = kBundle) {
        auto r = post({{"Mode", "Property"}, {"Bundle", bundle}});
        EXPECT_TRUE(r);
        if (!r) return json();
        EXPECT_EQ(r->status, 200);
        return json::parse(r->body);
    }
    // Returns the body unparsed, because having no news is the bare text "null" and tests compare
    // it as such.
    std::string news(const std::string& bundle = kBundle, const std::string& os = "Android") {
        auto r = post({{"Mode", "Nortification"}, {"OS", os}, {"Bundle", bundle}});
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200);
        return r->body;
    }
    // Runs the admin command and expects exit status 0. A failure ends this helper only; the
    // calling test goes on.
    void adminOk(std::vector<std::string> args) {
        auto r = admin(std::move(args));
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(ModesTest, FreshDatabaseAnswersNoMaintenanceNoUpdateNoNews) {
    auto country = get("/appli/ipcheck_v2.php");
    ASSERT_TRUE(country);
    EXPECT_EQ(country->status, 200);
    EXPECT_EQ(country->body, "JP");  // exactly two characters, no newline

    auto info = post({{"Mode", "CommonInfo"}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    json devices = json::parse(info->body);
    ASSERT_TRUE(devices.is_array());
    ASSERT_FALSE(devices.empty());
    for (const auto& d : devices) {
        ASSERT_TRUE(d["Kind"].is_string());
        ASSERT_TRUE(d["Data"].is_string());
        EXPECT_TRUE(d["Kind"] == "iPadModel" || d["Kind"] == "iPhoneSize") << d;
    }

    json rows = property();
    ASSERT_EQ(rows.size(), 2u);
    // Compares the whole object, so an extra member in the maker-wide row would fail too.
    EXPECT_EQ(rows[0], json({{"Bundle", "All"}, {"Maintenance", "false"}}));
    EXPECT_EQ(rows[1]["Bundle"], kBundle);
    EXPECT_EQ(rows[1]["AndroidID"], kBundle);
    EXPECT_EQ(rows[1]["AndroidVer"], "1.0.0");
    EXPECT_EQ(rows[1]["iOSVer"], "1.0.0");
    EXPECT_EQ(rows[1]["ReviewVer"], "0.0.0");
    EXPECT_EQ(rows[1]["Maintenance"], "false");
    // Versions and switches alike are sent as JSON strings: "false" here is text, not a boolean.
    for (auto& [key, value] : rows[1].items()) EXPECT_TRUE(value.is_string()) << key;

    EXPECT_EQ(news(), "null");
}

// A bundle without its own row still learns of maker-wide maintenance, and gets no row belonging
// to another app.
TEST_F(ModesTest, UnknownOrAllBundleGetsOnlyTheMakerWideRow) {
    // Right after the app's own: the reply made for one bundle is not another's.
    ASSERT_EQ(property().size(), 2u);
    // "All" is the name of the maker-wide row itself, so asking for it must not list that row
    // twice.
    for (std::string bundle : {"com.example.other", "All"}) {
        json rows = property(bundle);
        ASSERT_EQ(rows.size(), 1u) << bundle;
        EXPECT_EQ(rows[0]["Bundle"], "All");
    }
    adminOk({"maintenance", "on"});
    EXPECT_EQ(property("com.example.other")[0]["Maintenance"], "true");
    EXPECT_EQ(news("com.example.other"), "null");
}

// The maker-wide switch and the app's own are independent: turning one on leaves the other row at
// "false". Each change must show in the very next reply, so an answer kept from before it would
// fail.
TEST_F(ModesTest, MaintenanceSwitchesAreSeenByTheNextRequest) {
    adminOk({"maintenance", "on"});
    json rows = property();
    EXPECT_EQ(rows[0]["Maintenance"], "true");
    EXPECT_EQ(rows[1]["Maintenance"], "false");

    adminOk({"maintenance", "off"});
    adminOk({"maintenance", "on", "--bundle", kBundle});
    rows = property();
    EXPECT_EQ(rows[0]["Maintenance"], "false");
    EXPECT_EQ(rows[1]["Maintenance"], "true");

    adminOk({"maintenance", "off", "--bundle", kBundle});
    rows = property();
    EXPECT_EQ(rows[1]["Maintenance"], "false");
}

// Each platform's version is set alone, and the other one must keep its value.
TEST_F(ModesTest, StoreVersionPerPlatform) {
    adminOk({"version", "--platform", "android", "--version", "1.0.10"});
    json rows = property();
    EXPECT_EQ(rows[1]["AndroidVer"], "1.0.10");
    EXPECT_EQ(rows[1]["iOSVer"], "1.0.0");

    adminOk({"version", "--platform", "ios", "--version", "2.1.0"});
    EXPECT_EQ(property()[1]["iOSVer"], "2.1.0");

    adminOk({"app", "set", "--bundle", kBundle, "--android-id", "com.halvern.other", "--review-ver", "1.1.0"});
    rows = property();
    EXPECT_EQ(rows[1]["AndroidID"], "com.halvern.other");
    EXPECT_EQ(rows[1]["ReviewVer"], "1.1.0");
    // The app set command above named only the Android ID and the review version, so the store
    // version set earlier has to survive it.
    EXPECT_EQ(rows[1]["AndroidVer"], "1.0.10");
}

TEST_F(ModesTest, NewsNoticesWithAndWithoutLink) {
    adminOk({"news", "add", "--ja", "新ステージ追加", "--en", "New stages", "--link", "https://halvern.example/news/1"});
    adminOk({"news", "add", "--en", "English only"});

    // Notices come back in the order in which they were added, which the indexes below rely on.
    json list = json::parse(news());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["DiscriptJP"], "新ステージ追加");
    EXPECT_EQ(list[0]["DiscriptEN"], "New stages");
    EXPECT_EQ(list[0]["LinkURL"], "https://halvern.example/news/1");
    // One language given: both systems show it; no link is JSON null.
    EXPECT_EQ(list[1]["DiscriptJP"], "English only");
    EXPECT_EQ(list[1]["DiscriptEN"], "English only");
    // This check has to come first: reading a missing key with [] on a json that isn't const adds
    // it as null, and the next line would then pass without the server having sent the member.
    EXPECT_TRUE(list[1].contains("LinkURL"));
    EXPECT_TRUE(list[1]["LinkURL"].is_null());

    adminOk({"news", "clear"});
    // With no notices left the body is "null" again, not an empty list.
    EXPECT_EQ(news(), "null");
}

// A notice is shown when both its bundle and its platform fit the request. "All" fits any bundle,
// and a notice added without --os fits any platform.
TEST_F(ModesTest, NewsIsNarrowedByBundleAndPlatform) {
    adminOk({"app", "add", "--bundle", "com.halvern.second"});
    adminOk({"news", "add", "--en", "for everyone", "--bundle", "All"});
    // With no --bundle given, this one reaches kBundle but neither the second app nor the unknown
    // bundle below.
    adminOk({"news", "add", "--en", "android only", "--os", "Android"});
    adminOk({"news", "add", "--en", "ios only", "--os", "iOS"});
    adminOk({"news", "add", "--en", "second app", "--bundle", "com.halvern.second"});

    // Lists the English texts a request would show, in order. The "null" body becomes an empty
    // list, so it is caught before the loop over the parsed body.
    auto texts = [&](const std::string& bundle, const std::string& os) {
        std::vector<std::string> out;
        std::string body = news(bundle, os);
        if (body == "null") return out;
        for (const auto& n : json::parse(body)) out.push_back(n["DiscriptEN"]);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(kBundle, "Android"), (V{"for everyone", "android only"}));
    EXPECT_EQ(texts(kBundle, "iOS"), (V{"for everyone", "ios only"}));
    EXPECT_EQ(texts("com.halvern.second", "Android"), (V{"for everyone", "second app"}));
    EXPECT_EQ(texts("com.example.unknown", "Android"), (V{"for everyone"}));
    // An empty OS matches no platform, so only the notice without one is left.
    EXPECT_EQ(texts(kBundle, ""), (V{"for everyone"}));
}

TEST_F(ModesTest, TheWordErrorInDataDoesNotLookLikeAFailedRequest) {
    // The app treats any body containing "Error" as a failure; a notice about
    // a fixed error must still arrive as news, with its text intact.
    adminOk({"news", "add", "--ja", "Errorを修正しました", "--en", "Fixed an Error on start"});
    adminOk({"device", "add", "--kind", "iPadModel", "--data", "iPadError"});

    std::string body = news();
    // The word must be absent from the raw bytes yet present after parsing, so the server has to
    // write it with JSON escapes, which the parser undoes.
    EXPECT_EQ(body.find("Error"), std::string::npos) << body;
    json list = json::parse(body);
    EXPECT_EQ(list[0]["DiscriptJP"], "Errorを修正しました");
    EXPECT_EQ(list[0]["DiscriptEN"], "Fixed an Error on start");

    auto info = post({{"Mode", "CommonInfo"}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->body.find("Error"), std::string::npos);
    // The device just added is the last in the list.
    EXPECT_EQ(json::parse(info->body).back()["Data"], "iPadError");
}

TEST_F(ModesTest, CountryAndDeviceChanges) {
    adminOk({"country", "US"});
    EXPECT_EQ(get("/appli/ipcheck_v2.php")->body, "US");
    adminOk({"country", "none"});
    auto r = get("/appli/ipcheck_v2.php");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "");  // the app then decides by its clock

    // Asks the server anew each time it is called, so every count reflects the admin commands run
    // before it.
    auto count = [&] { return json::parse(post({{"Mode", "CommonInfo"}})->body).size(); };
    size_t before = count();
    adminOk({"device", "add", "--kind", "iPhoneSize", "--data", "1206,2622"});
    adminOk({"device", "add", "--kind", "iPhoneSize", "--data", "1206,2622"});  // no duplicate
    // Two identical adds raise the count by one. The second still exits with status 0, as adminOk
    // requires.
    EXPECT_EQ(count(), before + 1);
    json last = json::parse(post({{"Mode", "CommonInfo"}})->body).back();
    EXPECT_EQ(last, json({{"Kind", "iPhoneSize"}, {"Data", "1206,2622"}}));
    adminOk({"device", "remove", "--kind", "iPhoneSize", "--data", "1206,2622"});
    EXPECT_EQ(count(), before);
}

// Each request is well formed but lacks something its mode needs or names no known mode. An empty
// Bundle counts as a missing one.
TEST_F(ModesTest, RequestsTheAppCannotUseAreAnsweredWithAnError) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        int status;
    };
    const std::vector<Case> cases = {
        {"no Mode", {{"Bundle", kBundle}}, 400},
        {"unknown Mode", {{"Mode", "Version"}}, 400},
        {"Mode is case-sensitive", {{"Mode", "property"}, {"Bundle", kBundle}}, 400},
        {"Property without Bundle", {{"Mode", "Property"}}, 400},
        {"Property with empty Bundle", {{"Mode", "Property"}, {"Bundle", ""}}, 400},
        {"news without Bundle", {{"Mode", "Nortification"}, {"OS", "Android"}}, 400},
    };
    for (const auto& c : cases) {
        auto r = post(c.fields);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        // The word the app looks for to count the request as failed.
        EXPECT_NE(r->body.find("Error"), std::string::npos) << c.what;
    }
}

TEST_F(ModesTest, AdminWritesWhileRequestsAreServed) {
    // Readers and the admin's writer share the file; nobody may see a busy
    // error or a half-made change.
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // Each reader has a client of its own, not the fixture's.
            TestClient c("127.0.0.1", port_);
            for (int i = 0; i < 40; ++i) {
                auto r = c.Post(kDataPath, "Mode=Property&Bundle=" + kBundle, "application/x-www-form-urlencoded");
                // The order of these tests matters: the reply must exist before its status is
                // read, and the body must be valid JSON before it is parsed, since an exception
                // leaving a thread would end the whole test program.
                if (!r || r->status != 200 || !json::accept(r->body) || json::parse(r->body).size() != 2) ++bad;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        // Even rounds switch maintenance on and odd ones off. The last round is 19, so the final
        // state checked below is "false".
        auto r = admin({"maintenance", i % 2 ? "off" : "on", "--bundle", kBundle});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    for (auto& t : readers) t.join();
    // Read after the joins, so all 160 requests have been counted.
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(property()[1]["Maintenance"], "false");
}

TEST_F(ModesTest, EveryRequestIsLoggedOnceWithModeAndStatus) {
    get("/appli/ipcheck_v2.php");
    post({{"Mode", "Property"}, {"Bundle", kBundle}});
    post({{"Mode", "Nope"}});
    std::string log = logAfter(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    // A request without a form has no mode, and the log writes "-" in its place.
    EXPECT_NE(log.find("GET /appli/ipcheck_v2.php mode=- status=200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /appli/AppProperty/mysql_GetData.php mode=Property status=200"), std::string::npos);
    EXPECT_NE(log.find("mode=Nope status=400"), std::string::npos);
    // Field values other than the mode stay out of the log.
    EXPECT_EQ(log.find(kBundle), std::string::npos);
}

TEST_F(ModesTest, ABrokenDatabaseIsReportedAsAFailureNotACrash) {
    // Pulls a table away from under the running server, so the CommonInfo query fails while the
    // request itself is in order.
    db_->sql("DROP TABLE devices");

    auto r = post({{"Mode", "CommonInfo"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    // The whole body is compared, so a database message added to it would fail the test.
    EXPECT_EQ(r->body, "Error: internal server error");  // no database details to the client
    // What does not need the lost table still works.
    EXPECT_EQ(property().size(), 2u);
}

}  // namespace
}  // namespace halvern::test
