// The desktop web view's parts on their own: where a line may break, and where a link goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/HtmlFetch.h"
#include "platform/sdl/HtmlLineBreak.h"

namespace tr {
namespace {

// Words in order, a space run written as "_".
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    splitHtmlWords(
        text.c_str(), [&](const char* w) { out.push_back(w); }, [&](const char*) { out.push_back("_"); });
    return out;
}

TEST(HtmlLineBreak, SpacesAndSpacelessScripts) {
    using W = std::vector<std::string>;
    const struct {
        const char* text;
        W expect;
    } cases[] = {
        {"two words", W{"two", "_", "words"}},
        {"日本語", W{"日", "本", "語"}},
        {"abcあ", W{"abc", "あ"}},                  // a break where the script changes
        {"語。", W{"語。"}},                         // no line starts with a full stop
        {"「本」", W{"「本」"}},                     // nor ends with an opening bracket
        {"ちょっと", W{"ちょっ", "と"}},             // nor starts with a small kana
        {"ラーメン", W{"ラー", "メ", "ン"}},         // nor with the long vowel mark
        {"(English)語", W{"(English)", "語"}},
        {"a\tb", W{"a", "_", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.text), c.expect) << c.text;
}

TEST(HtmlLinks, ResolvedAgainstThePage) {
    const std::string page = "https://site.example/appli/app/help.php?Lang=En";
    const struct {
        const char* href;
        const char* expect;
    } cases[] = {
        {"faq.php", "https://site.example/appli/app/faq.php"},
        {"/privacy/", "https://site.example/privacy/"},
        {"//cdn.example/x", "https://cdn.example/x"},
        {"https://other.example/", "https://other.example/"},
        {"mailto:a@b.example", "mailto:a@b.example"},
        {"#top", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveLink(page, c.href), c.expect) << c.href;
    EXPECT_EQ(resolveLink("https://site.example", "a.html"), "https://site.example/a.html");
    EXPECT_TRUE(isWebAddress("HTTPS://site.example/"));
    EXPECT_FALSE(isWebAddress("javascript:alert(1)"));
}

}  // namespace
}  // namespace tr
