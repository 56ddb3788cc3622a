/*
 * Runs the text functions of the server on fixed inputs and compares the results with what is
 * written beside them. The tests share no state and need no server, so they can run alone and in
 * any order; a new case is usually one more row.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Replies.h"
#include "TextRules.h"

namespace halvern {
namespace {

TEST(TextRules, ParseForm) {
    using M = std::map<std::string, std::string>;
    struct Case {
        std::string body;
        M fields;
    };
    // Pairs are split before they are decoded, so %3D and %26 end up inside a value. Broken
    // escapes stay as written, the first of two equal names wins, and the empty piece between two
    // & signs is dropped.
    const std::vector<Case> cases = {
        {"", {}},
        {"Mode=Property&Bundle=a.b", {{"Mode", "Property"}, {"Bundle", "a.b"}}},
        {"a=1+2&b=%41%42", {{"a", "1 2"}, {"b", "AB"}}},
        {"a=%zz&b=%4&c=%", {{"a", "%zz"}, {"b", "%4"}, {"c", "%"}}},
        {"a=1&a=2", {{"a", "1"}}},
        {"flag&&=v&x=", {{"flag", ""}, {"", "v"}, {"x", ""}}},
        {"k=a%3Db%26c", {{"k", "a=b&c"}}},
        {"n=%00", {{"n", std::string(1, '\0')}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseForm(c.body), c.fields) << c.body;
}

TEST(TextRules, Utf8) {
    struct Case {
        std::string s;
        bool ok;
    };
    // The refused ones are a wrong second byte, an overlong slash, a surrogate, a value above
    // U+10FFFF, a character cut short, a byte UTF-8 never uses and a continuation byte on its own.
    const std::vector<Case> cases = {
        {"", true},         {"abc", true},          {"日本語", true},       {"\xF0\x9F\x8E\xB2", true},
        {"\xC3\x28", false}, {"\xC0\xAF", false},   {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\xE3\x81", false}, {"\xFF", false},       {"\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.s), c.ok) << logSafe(c.s);
}

TEST(TextRules, Versions) {
    for (const char* ok : {"1.0.0", "0.0.0", "10.20.300"}) EXPECT_TRUE(isVersion(ok)) << ok;
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "1..0", "1.0.a", " 1.0.0", "1.0.0 ", "-1.0.0", "1.0.1234567"})
        EXPECT_FALSE(isVersion(bad)) << bad;
}

TEST(TextRules, CountryCodes) {
    for (const char* good : {"JP", "US", "AZ"}) EXPECT_TRUE(isCountryCode(good)) << good;
    // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII and catch a range check that is off
    // by one.
    for (const char* bad : {"Jp", "jP", "J[", "J@", "J", "JPN", "", "J1"}) EXPECT_FALSE(isCountryCode(bad)) << bad;
}

TEST(TextRules, HttpUrls) {
    for (const char* ok : {"https://halvern.example/", "http://a", "https://x.example/a?b=c&d=%20"})
        EXPECT_TRUE(isHttpUrl(ok)) << ok;
    for (const char* bad : {"", "https://", "https:///path", "ftp://x", "javascript:alert(1)", "https://a b",
                            "https://a\nb", "HTTPS//x"})
        EXPECT_FALSE(isHttpUrl(bad)) << bad;
}

TEST(TextRules, LogSafeShowsControlBytes) {
    // The backslash is escaped as well, so that a written \x0A in the input can be told from a
    // real newline.
    EXPECT_EQ(logSafe("a\nb\\c\x01\xff"), "a\\x0Ab\\x5Cc\\x01\\xFF");
    EXPECT_EQ(logSafe(std::string(50, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(TextRules, PathDecodingKeepsWhatAFormWouldChange) {
    // Decoding does not resolve "..", so a caller must check the path after decoding, not before.
    // The length 7 keeps the zero byte, at which a plain literal would end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a+b", "/a+b"},  // '+' is a space in forms only
        {"/%2e%2E/x", "/../x"},
        {"/a%2Fb", "/a/b"},
        {"/x%00.png", std::string("/x\0.png", 7)},
        {"/%zz%4", "/%zz%4"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decodePath(in), out) << in;
}

TEST(TextRules, ShieldedJsonReadsBackTheSameText) {
    nlohmann::json j = {{"t", "Error\\Error \"Error\" ErrorError"}};
    std::string shielded = shieldErrorWord(j.dump());
    // The word must be gone from the raw text, yet parsing must give it back, even right after an
    // escaped backslash or quote.
    EXPECT_EQ(shielded.find("Error"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(shielded), j);
}

}  // namespace
}  // namespace halvern
