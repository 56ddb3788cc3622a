/*
 * Checks two helpers: one puts U+FFFD in place of ill-formed UTF-8 and counts the replacements,
 * the other turns text into one escaped, bounded log line.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace tr {
namespace {

TEST(Text, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case { const char* name; std::string in, out; size_t replaced; };
    const std::string fffd = "\xEF\xBF\xBD";
    // Rejected bytes count one by one, so the surrogate's three bytes give three replacements.
    const Case cases[] = {
        {"ASCII and Japanese stay", "ok おしらせ", "ok おしらせ", 0},
        {"four-byte character stays", "\xF0\x9F\x8E\xB2", "\xF0\x9F\x8E\xB2", 0},
        {"stray continuation", "a\x80" "b", "a" + fffd + "b", 1},
        {"overlong slash", "\xC0\xAF", fffd + fffd, 2},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},
        {"cut short at the end", "x\xE3\x81", "x" + fffd + fffd, 2},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a call that leaves the count unset fails.
        size_t replaced = 99;
        EXPECT_EQ(replaceIllFormedUtf8(c.in, &replaced), c.out) << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
    }
}

TEST(Text, LogTextIsOneLineOfBoundedSize) {
    EXPECT_EQ(escapeForLog("a\nb\r\tc\\d"), "a\\nb\\r\\tc\\\\d");
    // The explicit length keeps the leading NUL, which would otherwise end the string at once.
    EXPECT_EQ(escapeForLog(std::string("\0\x1b\x7f\xff", 4)), "\\x00\\x1b\\x7f\\xff");
    EXPECT_EQ(escapeForLog("おしらせ"), "おしらせ");
    // Cut after the limit, never inside a character, with the whole size noted.
    EXPECT_EQ(escapeForLog("おしらせ", 4), "おし... (12 bytes)");
    EXPECT_EQ(escapeForLog(std::string(1000, 'x'), 10), "xxxxxxxxxx... (1000 bytes)");
}

}  // namespace
}  // namespace tr
