// Requests nobody should send: injected SQL, huge bodies, broken encodings.
// Each must get a plain answer, leave the data as it was and leave the
// server able to answer the next request.
#include <nlohmann/json.hpp>

#include "ServerFixture.h"

namespace halvern::test {
namespace {

using nlohmann::json;

// Fixture that counts the rows of five tables before the test body runs, so that a test can end
// with expectIntactAndServing() and show that its requests neither changed those counts nor
// stopped the server from answering.
class HostileInputTest : public ServerTest {
protected:
    // The base SetUp has to run first: it decides whether the test is skipped, and a skip there
    // returns only from the base function, so it must be asked about again here before the tables
    // are counted.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) return;  // no PostgreSQL: nothing to count
        for (const char* t : {"settings", "apps", "devices", "news", "pages"}) before_[t] = rows(t);
    }

    // Compares the row counts first, then sends an ordinary Property request. The ASSERT lines
    // return from this helper only, not from the test that calls it, so tests call it as their
    // last step.
    void expectIntactAndServing() {
        for (const auto& [table, count] : before_) EXPECT_EQ(rows(table), count) << table;
        auto r = post({{"Mode", "Property"}, {"Bundle", kSeedBundle}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // From here on this local hides the fixture's rows() function, which the loop above still
        // needs.
        json rows = json::parse(r->body);
        ASSERT_EQ(rows.size(), 2u);
        // Row 1 is the seeded app and row 0 the maker-wide "All" row. Counts alone would miss an
        // UPDATE, such as the fragment that tries to set the maintenance value, so these values
        // are looked at too.
        EXPECT_EQ(rows[1]["AndroidVer"], "1.0.0");
        EXPECT_EQ(rows[0]["Maintenance"], "false");
    }

    // Table name to row count, filled in SetUp. It stays empty when the test is skipped.
    std::map<std::string, int64_t> before_;
};

// Sends each fragment as the bundle, the OS and then the mode. A fragment that is bound as plain
// text matches nothing, so the expected replies are those for an unknown app.
TEST_F(HostileInputTest, SqlFragmentsInEveryFieldAreJustText) {
    const std::vector<std::string> values = {
        "'; DROP TABLE apps; --",
        "com.halvern.tamblereversi' OR '1'='1",
        "\" OR \"\"=\"",
        "x'); DELETE FROM news; UPDATE settings SET value='1' WHERE key='maintenance'; --",
        "All' --",
        "%' OR bundle LIKE '%",
    };
    for (const auto& v : values) {
        for (const char* mode : {"Property", "Nortification", "CommonInfo"}) {
            // The OS is cut to its limit because a longer one is refused with 400, as the next
            // test shows, and would not reach the lookup at all.
            auto r = post({{"Mode", mode}, {"OS", v.substr(0, kMaxOsBytes)}, {"Bundle", v}});
            ASSERT_TRUE(r) << v;
            EXPECT_EQ(r->status, 200) << mode << " " << v;
            EXPECT_TRUE(json::accept(r->body)) << r->body;
            if (std::string(mode) == "Property") {
                // One row means that only "All" came back. If OR '1'='1 were run as SQL, the
                // seeded app would match as well and the count would be higher.
                EXPECT_EQ(json::parse(r->body).size(), 1u) << v;
            }
            if (std::string(mode) == "Nortification") {
                EXPECT_EQ(r->body, "null") << v;
            }
        }
        // As a mode, a fragment is just an unknown word, hence 400 and not 200.
        auto r = post({{"Mode", v}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
    }
    expectIntactAndServing();
}

// Pins each field's limit from both sides for Bundle (the limit itself passes, one byte more
// fails) and from above for the others. OS is sent with a Property request, so its limit holds
// even for a mode that has no need of it.
TEST_F(HostileInputTest, OverLongFieldsAreRefused) {
    struct Case {
        const char* name;
        size_t size;
        int status;
    };
    const std::vector<Case> cases = {
        {"Bundle", kMaxBundleBytes, 200},  // at the limit: an unknown bundle, answered
        {"Bundle", kMaxBundleBytes + 1, 400},
        {"OS", kMaxOsBytes + 1, 400},
        {"Mode", kMaxModeBytes + 1, 400},
        {"Other", kMaxOtherFieldBytes + 1, 400},
    };
    for (const auto& c : cases) {
        // Starts from a request that is fine in itself, so a 400 can only come from the one field
        // the case makes longer.
        std::vector<std::pair<std::string, std::string>> fields = {{"Mode", "Property"}, {"Bundle", "b"}};
        if (std::string(c.name) == "Mode")
            fields[0].second = std::string(c.size, 'M');
        else if (std::string(c.name) == "Bundle")
            fields[1].second = std::string(c.size, 'b');
        else
            fields.emplace_back(c.name, std::string(c.size, 'x'));
        auto r = post(fields);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name << " " << c.size;
        if (c.status != 200) {
            EXPECT_NE(r->body.find("Error"), std::string::npos);
        }
    }
    std::string many;
    // The <= makes one field more than the limit: with a limit of 3 it would build f0 to f3. Each
    // ends in "&", so Mode can be appended directly.
    for (size_t i = 0; i <= kMaxFormFields; ++i) many += "f" + std::to_string(i) + "=1&";
    // Mode=CommonInfo alone is answered with 200, so the refusal here comes from the number of
    // fields.
    EXPECT_EQ(postRaw(many + "Mode=CommonInfo", "application/x-www-form-urlencoded")->status, 400);
    expectIntactAndServing();
}

TEST_F(HostileInputTest, HugeBodiesAre413) {
    // 21 bytes of field names and mode plus 2^20 of padding, 1,048,597 bytes in all.
    const std::string megabyte = "Mode=Property&Bundle=" + std::string(1 << 20, 'A');
    for (const char* type : {"application/x-www-form-urlencoded", "application/octet-stream"}) {
        std::string request = std::string("POST ") + kDataPath +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(megabyte.size()) +
                              "\r\n\r\n" + megabyte;
        std::string reply = rawExchange(request);
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the reply begins with this status. Both content types must get 413: the size is
        // judged before the type can matter.
        EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << type << ": " << reply.substr(0, 80);
    }
    // A body just over the limit through an ordinary client, too.
    auto r = postRaw(std::string(kMaxBodyBytes + 1, 'x'), "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    expectIntactAndServing();
}

// Undecodable input in a value is treated as an unknown bundle or OS and answered with 200, while
// a mode that doesn't decode to a known word gets 400.
TEST_F(HostileInputTest, BadEncodingsAreAnsweredWithoutHarm) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string expectBody;  // empty: only the status is checked
    };
    // %50 is "P", so that mode is valid once decoded. In the NUL case the name must not be cut at
    // the NUL: what stands before it is the seeded bundle, which would bring back two rows.
    const std::vector<Case> cases = {
        {"bad percent escape in the value", "Mode=Property&Bundle=%ZZ%", 200, R"([{"Bundle":"All","Maintenance":"false"}])"},
        {"bad percent escape in the mode", "Mode=Prop%G1erty&Bundle=x", 400, ""},
        {"truncated escape", "Mode=CommonInfo%", 400, ""},
        {"encoded mode still works", "Mode=%50roperty&Bundle=com.halvern.tamblereversi", 200, ""},
        {"invalid UTF-8 bundle", "Mode=Property&Bundle=%C3%28%FF%FE", 200, R"([{"Bundle":"All","Maintenance":"false"}])"},
        {"invalid UTF-8 OS", "Mode=Nortification&OS=%ED%A0%80&Bundle=com.halvern.tamblereversi", 200, "null"},
        {"NUL in the bundle", "Mode=Property&Bundle=com.halvern.tamblereversi%00x", 200,
         R"([{"Bundle":"All","Maintenance":"false"}])"},
        {"no equals signs", "Mode&Bundle&&&", 400, ""},
        {"empty body", "", 400, ""},
    };
    for (const auto& c : cases) {
        auto r = postRaw(c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        if (!c.expectBody.empty()) {
            EXPECT_EQ(r->body, c.expectBody) << c.what;
        }
    }
    // Only URL-encoded forms are understood.
    auto multipart = postRaw("--x\r\nContent-Disposition: form-data; name=\"Mode\"\r\n\r\nCommonInfo\r\n--x--\r\n",
                             "multipart/form-data; boundary=x");
    ASSERT_TRUE(multipart);
    EXPECT_EQ(multipart->status, 415);
    // A body without a content type is read as a form.
    std::string bare = rawExchange(std::string("POST ") + kDataPath +
                                   " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 15\r\n\r\n"
                                   "Mode=CommonInfo");
    // The declared 15 bytes are exactly "Mode=CommonInfo", so the form is complete without any
    // content type.
    EXPECT_EQ(bare.rfind("HTTP/1.1 200", 0), 0u) << bare.substr(0, 80);
    EXPECT_NE(bare.find("\"Kind\":\"iPadModel\""), std::string::npos);
    expectIntactAndServing();
}

// Malformed request lines, paths, headers and body framing, sent over raw sockets because an
// ordinary client would not produce them. No particular status is required.
TEST_F(HostileInputTest, BrokenRequestLinesAndPaths) {
    const std::vector<std::string> requests = {
        "GET /appli/%ZZ/help.php?Lang=%E0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /appli/tamblereversi/%68elp.php?Lang=Ja%ZZ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /appli/\xff\xfe/help.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GARBAGE\r\n\r\n",
        "GET /appli/" + std::string(8000, 'a') + "/help.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /" + std::string(100000, '/') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "GET /appli/privacy/jp/ HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100000, 'h') +
            "\r\nConnection: close\r\n\r\n",
        "POST /appli/AppProperty/mysql_GetData.php HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n"
        "Connection: close\r\n\r\n",
        "POST /appli/AppProperty/mysql_GetData.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\nzz\r\n",
    };
    // Some of these hold their connection until a server time-out, so send them side by side.
    std::vector<std::string> replies(requests.size());
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed.
    // The joins come before the replies are read.
    std::vector<std::thread> senders;
    for (size_t i = 0; i < requests.size(); ++i)
        senders.emplace_back([&, i] { replies[i] = rawExchange(requests[i]); });
    for (auto& t : senders) t.join();
    for (size_t i = 0; i < requests.size(); ++i) {
        // Either a status line or a closed connection; never a crash.
        if (!replies[i].empty()) {
            EXPECT_EQ(replies[i].rfind("HTTP/1.1 ", 0), 0u) << requests[i].substr(0, 60) << ": " << replies[i].substr(0, 80);
        }
    }
    expectIntactAndServing();
}

TEST_F(HostileInputTest, LogLinesCannotBeForged) {
    // %0A decodes to a line feed. Written to the log as it is, it would start a second line that
    // looks like a genuine entry.
    rawExchange("GET /appli/x%0A2026-01-01T00:00:00Z%20forged%20line/help.php HTTP/1.1\r\nHost: x\r\n"
                "Connection: close\r\n\r\n");
    post({{"Mode", "Property\nforged"}, {"Bundle", "b"}});
    std::string log = logAfter(2);
    // Two requests, two line ends: a forged line would be the third. The line feed must instead
    // appear as the four characters \x0A.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("\\x0A"), std::string::npos) << log;
}

}  // namespace
}  // namespace halvern::test
