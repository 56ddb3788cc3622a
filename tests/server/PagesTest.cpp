// Help, other and privacy pages, as the in-app viewer builds their addresses.
#include "ServerFixture.h"

namespace halvern::test {
namespace {

const std::string kFolder = std::string("/appli/") + kSeedFolder + "/";

class PagesTest : public ServerTest {};

// Checks the frame of each page: the doctype at the very start, the language attribute, the title,
// and the closing tag as a sign that the page was not cut off. The privacy page answers with and
// without the final slash and as index.html, and takes its language from the path instead of the
// Lang parameter.
TEST_F(PagesTest, SeededPagesInBothLanguages) {
    struct Case {
        std::string path;
        std::string lang;
        std::string title;
    };
    const std::vector<Case> cases = {
        {kFolder + "help.php?Lang=Ja", "ja", "ヘルプ"},
        {kFolder + "help.php?Lang=En", "en", "HELP"},
        {kFolder + "faq.php?Lang=Ja", "ja", "よくある質問"},
        {kFolder + "faq.php?Lang=En", "en", "FAQ"},
        {"/appli/privacy/jp/", "ja", "プライバシーポリシー"},
        {"/appli/privacy/en/", "en", "PRIVACY POLICY"},
        {"/appli/privacy/en", "en", "PRIVACY POLICY"},
        {"/appli/privacy/jp/index.html", "ja", "プライバシーポリシー"},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, 200) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.path;
        EXPECT_EQ(r->body.rfind("<!DOCTYPE html>", 0), 0u) << c.path;
        EXPECT_NE(r->body.find("<html lang=\"" + c.lang + "\">"), std::string::npos) << c.path;
        EXPECT_NE(r->body.find("<title>" + c.title + "</title>"), std::string::npos) << c.path;
        EXPECT_NE(r->body.find("</html>"), std::string::npos) << c.path;
    }
}

// Only the lang attribute is looked at, since it tells which language was chosen whatever the text
// of the page says.
TEST_F(PagesTest, LanguageParameter) {
    // Letter case of the value does not matter; a missing or unknown value gets English.
    EXPECT_NE(get(kFolder + "help.php?Lang=ja")->body.find("lang=\"ja\""), std::string::npos);
    EXPECT_NE(get(kFolder + "help.php")->body.find("lang=\"en\""), std::string::npos);
    EXPECT_NE(get(kFolder + "help.php?Lang=Fr")->body.find("lang=\"en\""), std::string::npos);
}

TEST_F(PagesTest, MissingPagesAre404) {
    // Each path misses for a different reason: an unknown page, an unknown app folder, a language
    // without a privacy page, .html in place of .php, a path that climbs out with "..", and the
    // bare root.
    for (std::string path : {kFolder + "nothing.php?Lang=Ja", std::string("/appli/OtherApp/help.php?Lang=En"),
                             std::string("/appli/privacy/fr/"), std::string("/appli/") + kSeedFolder + "/help.html",
                             std::string("/appli/../etc/passwd.php"), std::string("/")}) {
        auto r = get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

// Only the English text is stored, so the request with Lang=Ja shows that the other language falls
// back to it. The page is served and later removed without restarting the server.
TEST_F(PagesTest, AdminSetsAPageWithOneLanguageAndItServesBoth) {
    // Title and body are treated differently: "<of>" in the title must come out escaped, while the
    // tags in the body are sent as they were given.
    auto r = admin({"page", "set", "--folder", kSeedFolder, "--page", "terms", "--lang", "en", "--title",
                    "Terms <of> use", "--body", "<h1>Terms</h1><p>Play nicely.</p>"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::string lang : {"En", "Ja"}) {
        auto page = get(kFolder + "terms.php?Lang=" + lang);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("<p>Play nicely.</p>"), std::string::npos);
        // The title is text, not markup.
        EXPECT_NE(page->body.find("<title>Terms &lt;of&gt; use</title>"), std::string::npos);
    }
    // Removing the page must end the fallback as well, so the address answers 404 again.
    ASSERT_EQ(admin({"page", "remove", "--folder", kSeedFolder, "--page", "terms"}).status, 0);
    EXPECT_EQ(get(kFolder + "terms.php?Lang=En")->status, 404);
}

// The path exists, so a GET gets 405 and not 404, and the Allow header names the method that
// works.
TEST_F(PagesTest, DataPathAnswersPostOnly) {
    auto r = get(kDataPath);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->get_header_value("Allow"), "POST");
}

}  // namespace
}  // namespace halvern::test
