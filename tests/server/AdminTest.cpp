// The admin command: what it refuses, what it keeps, and that the seed is
// laid down once only.
#include "ServerFixture.h"

namespace halvern::test {
namespace {

class AdminTest : public ServerTest {};

TEST_F(AdminTest, BadUsageIsStatus2AndRefusedValuesStatus1) {
    // Status 2 is for a command that cannot be understood, status 1 for a well-formed one whose
    // value or target is refused. "news remove 12abc" gives 2 because the id is not a number;
    // "news remove 999" gives 1 because there is no such notice.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Several rows are one detail away from being accepted: "1.1" lacks a third part, "1170x2532"
    // has an x where the stored sizes have a comma, and kSeedBundle is refused because that app
    // already exists. The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"maintenance"}, 2},
        {{"maintenance", "maybe"}, 2},
        {{"maintenance", "on", "--colour", "red"}, 2},
        {{"version", "--platform", "android"}, 2},
        {{"version", "--platform", "windows", "--version", "1.0.0"}, 2},
        {{"news", "add"}, 2},
        {{"news", "remove", "12abc"}, 2},
        {{"news", "add", "--en", "x", "--os", "Symbian"}, 2},
        {{"page", "set", "--folder", "f", "--page", "p", "--lang", "de", "--title", "t", "--body", "b"}, 2},
        {{"show", "--db"}, 2},
        {{"version", "--platform", "android", "--version", "1.1"}, 1},
        {{"version", "--platform", "android", "--version", "1.0.0-beta"}, 1},
        {{"version", "--platform", "android", "--version", "1.0.0", "--bundle", "com.example.none"}, 1},
        {{"maintenance", "on", "--bundle", "com.example.none"}, 1},
        {{"news", "add", "--en", "x", "--link", "javascript:alert(1)"}, 1},
        {{"news", "add", "--en", "x", "--link", "https://bad host/"}, 1},
        {{"news", "add", "--en", ""}, 1},
        {{"news", "add", "--en", "bad \xC3\x28 utf8"}, 1},
        {{"news", "add", "--en", "x", "--bundle", "com.example.none"}, 1},
        {{"news", "remove", "999"}, 1},
        {{"country", "jp"}, 1},
        {{"country", "JPN"}, 1},
        {{"device", "add", "--kind", "iPhoneSize", "--data", "1170x2532"}, 1},
        {{"device", "add", "--kind", "iPadModel", "--data", "iPad 13"}, 1},
        {{"app", "add", "--bundle", "All"}, 1},
        {{"app", "add", "--bundle", kSeedBundle}, 1},
        {{"page", "set", "--folder", "../x", "--page", "p", "--lang", "en", "--title", "t", "--body", "b"}, 1},
        {{"page", "set", "--folder", "f", "--page", "p", "--lang", "en", "--title", "t", "--body-file",
          "/nonexistent/file"}, 1},
    };
    for (const auto& c : cases) {
        // All rows run against the same store with nothing reset between them, so a refused
        // command that still wrote something would show in the checks after the loop.
        auto r = admin(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        // The status alone is not enough: each refusal must also say something on the error
        // stream.
        EXPECT_FALSE(r.err.empty()) << line;
    }
    // None of those changed anything.
    EXPECT_EQ(rows("news"), 0);
    EXPECT_EQ(store_->country(), "JP");
    EXPECT_EQ(store_->app(kSeedBundle)->androidVer, "1.0.0");
}

TEST_F(AdminTest, HostileTextIsStoredAsItIs) {
    // The first quote would end a string pasted into an SQL statement and the rest would run as a
    // second one. The text must come back unchanged, markup included.
    const std::string text = "'; DROP TABLE apps; -- \"quoted\" <b>bold</b>";
    ASSERT_EQ(admin({"news", "add", "--en", text, "--ja", "日本語 ' \\ %s"}).status, 0);
    auto notices = store_->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].textEn, text);
    EXPECT_EQ(notices[0].textJa, "日本語 ' \\ %s");
    // The seeded app is still there, so the DROP TABLE was stored as text and not run.
    EXPECT_EQ(rows("apps"), 1);
}

TEST_F(AdminTest, ChangesSurviveReopeningAndAreNotReseeded) {
    ASSERT_EQ(admin({"maintenance", "on"}).status, 0);
    // "none" clears the country, which then reads back as an empty string.
    ASSERT_EQ(admin({"country", "none"}).status, 0);
    ASSERT_EQ(admin({"app", "remove", "--bundle", kSeedBundle}).status, 0);
    ASSERT_EQ(admin({"page", "remove", "--folder", "privacy", "--page", "index", "--lang", "en"}).status, 0);
    // Opens the same file a second time while store_ still has it open. Removing the seeded app
    // has left the apps table empty, so an empty table must not be taken as a sign that the file
    // needs seeding. The removed page must stay away too, while its Japanese counterpart remains,
    // since pages are kept per language.
    HalvernStore reopened(dbPath());
    EXPECT_TRUE(reopened.makerMaintenance());
    EXPECT_EQ(reopened.country(), "");
    EXPECT_FALSE(reopened.app(kSeedBundle));
    EXPECT_FALSE(reopened.page("privacy", "index", "en"));
    EXPECT_TRUE(reopened.page("privacy", "index", "ja"));
}

TEST_F(AdminTest, ShowListsEverything) {
    ASSERT_EQ(admin({"news", "add", "--en", "Hello", "--link", "https://halvern.example/"}).status, 0);
    auto r = admin({"show"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Seeded data and the new notice have to appear together. "#1" is the notice's number, the one
    // that "news remove" takes.
    for (const char* expected :
         {"country: JP", "maintenance (All): off", kSeedBundle, "version 1.0.0", "iPhoneSize 1170,2532", "#1",
          "https://halvern.example/", "en: Hello", "/appli/tamblereversi/help.php?Lang=Ja", "/appli/privacy/jp/"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST_F(AdminTest, NewsRemoveAndClearByBundle) {
    ASSERT_EQ(admin({"app", "add", "--bundle", "com.halvern.second", "--version", "2.0.0"}).status, 0);
    ASSERT_EQ(admin({"news", "add", "--en", "one"}).status, 0);
    ASSERT_EQ(admin({"news", "add", "--en", "two", "--bundle", "com.halvern.second"}).status, 0);
    ASSERT_EQ(admin({"news", "add", "--en", "three"}).status, 0);
    ASSERT_EQ(admin({"news", "remove", "1"}).status, 0);
    // A notice added without --bundle belongs to kSeedBundle, so this clears "three" and leaves
    // "two", which was added under the second app. "one" has already gone by its number.
    ASSERT_EQ(admin({"news", "clear", "--bundle", kSeedBundle}).status, 0);
    auto left = store_->notices();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].textEn, "two");
    EXPECT_EQ(store_->app("com.halvern.second")->androidVer, "2.0.0");
}

TEST_F(AdminTest, TextThatIsNotUtf8IsRefusedNamingItsOption) {
    const std::string bad = "bad \xC3\x28 text";
    const std::string file = (dir_.path() / "body.html").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a command reads it.
    std::ofstream(file, std::ios::binary) << bad;
    struct Case {
        std::vector<std::string> args;
        std::string names;
    };
    // In the third row --ja is valid and only --en is bad, so the message has to single out the
    // option at fault. A notice with one good text must not be stored either, which the row count
    // at the end checks.
    const std::vector<Case> cases = {
        {{"news", "add", "--en", bad}, "--en text"},
        {{"news", "add", "--ja", bad}, "--ja text"},
        {{"news", "add", "--ja", "fine", "--en", bad}, "--en text"},
        {{"page", "set", "--folder", "f", "--page", "p", "--lang", "en", "--title", bad, "--body", "b"}, "--title"},
        {{"page", "set", "--folder", "f", "--page", "p", "--lang", "en", "--title", "t", "--body", bad}, "--body"},
        {{"page", "set", "--folder", "f", "--page", "p", "--lang", "en", "--title", "t", "--body-file", file},
         "--body-file"},
    };
    for (const auto& c : cases) {
        auto r = admin(c.args);
        EXPECT_EQ(r.status, 1) << c.names;
        // The name is matched together with the words after it, so a message about --body-file
        // does not satisfy the row that expects --body.
        EXPECT_NE(r.err.find(c.names + " is not valid UTF-8"), std::string::npos) << c.names << ": " << r.err;
        if (c.names == "--en text") {
            EXPECT_EQ(r.err.find("--ja"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(rows("news"), 0);
}

TEST_F(AdminTest, ListingsShowStoredControlCharactersEscaped) {
    // The English text is split into two literals because a hex escape takes in every hex digit
    // that follows: written as one, \x9B would swallow the 31 as well. C2 9B is the UTF-8 form of
    // a single control character, U+009B.
    ASSERT_EQ(admin({"news", "add", "--ja", "日本語\x1b[2J", "--en", "two\nlines \\ \xC2\x9B" "31m"}).status, 0);
    ASSERT_EQ(admin({"page", "set", "--folder", "f", "--page", "p", "--lang", "en", "--title", "T\x1b]0;x\x07",
                     "--body", "b"})
                  .status,
              0);
    // "show" prints both notices and page titles, "news list" only the notices and "page list"
    // only the titles, hence the two conditions further down.
    for (const char* listing : {"news list", "show", "page list"}) {
        std::vector<std::string> args;
        std::istringstream words(listing);
        for (std::string w; words >> w;) args.push_back(w);
        auto r = admin(args);
        ASSERT_EQ(r.status, 0) << listing;
        // Where char is signed, the bytes of Japanese text are negative, and the test for c >= 0
        // lets them through. Newline is allowed because it separates the listing's own lines.
        // U+009B consists of two such high bytes, so it needs the separate search after the loop.
        for (char c : r.out)
            ASSERT_FALSE((c >= 0 && c < 0x20 && c != '\n') || c == 0x7F) << listing << ": " << r.out;
        EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << listing;
        if (std::string(listing) != "page list") {
            EXPECT_NE(r.out.find("日本語\\x1B[2J"), std::string::npos) << listing << ": " << r.out;
            // A stored backslash is doubled, so a text that really contains \x0A as four
            // characters can be told from an escaped line break.
            EXPECT_NE(r.out.find("two\\x0Alines \\\\ \\xC2\\x9B31m"), std::string::npos) << listing << ": " << r.out;
        }
        if (std::string(listing) != "news list") {
            EXPECT_NE(r.out.find("T\\x1B]0;x\\x07"), std::string::npos) << listing << ": " << r.out;
        }
    }
    // Stored as given: only the listing escapes.
    EXPECT_EQ(store_->notices()[0].textJa, "日本語\x1b[2J");
}

// The second store opens while the first is still open on the same file. It must find the seed
// already there and add nothing, so one app is counted and not two.
TEST(AdminStore, TwoStoresOnOneNewFileSeedOnce) {
    TempDir dir;
    std::string path = (dir.path() / "h.db").string();
    HalvernStore a(path);
    HalvernStore b(path);
    EXPECT_EQ(b.countRows("apps"), 1);
    EXPECT_EQ(b.countRows("pages"), a.countRows("pages"));
    // An unknown table gives -1, which keeps it apart from an empty one at 0.
    EXPECT_EQ(a.countRows("no_such_table"), -1);
}

TEST(AdminStore, UnreadableDatabaseIsReportedNotCrashed) {
    TempDir dir;
    std::string path = (dir.path() / "junk.db").string();
    {
        // The inner block closes the stream, so all 4096 bytes are on disk before the command
        // opens the file.
        std::ofstream junk(path, std::ios::binary);
        junk << std::string(4096, '\x5a');
    }
    std::ostringstream out, err;
    // The failure has to come back as status 1 with a message; an exception escaping from
    // runAdmin() would fail the test.
    EXPECT_EQ(runAdmin({"--db", path, "show"}, out, err), 1);
    EXPECT_FALSE(err.str().empty());
}

}  // namespace
}  // namespace halvern::test
