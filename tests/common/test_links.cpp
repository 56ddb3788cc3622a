/*
 * Pins the exact text of the addresses handed to the outside. Percent-encoding is checked alone
 * first, because the contact mail's subject and body are expected to pass through it. The app-list
 * and character-site addresses are then checked for each platform.
 */
#include <gtest/gtest.h>

#include "common/Links.h"

namespace tr {
namespace {

// Encoding goes byte by byte: タ is three UTF-8 bytes and so becomes three escapes, with upper-case
// hex digits.
TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"?&=+/#%", "%3F%26%3D%2B%2F%23%25"},
        {"\n", "%0A"},
        {"タ", "%E3%82%BF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

TEST(ContactMail, MailtoUriWithEscapedSubjectAndBody) {
    const std::string uri = contactMailUri("support@example.com", "1.2");
    EXPECT_EQ(uri, "mailto:support@example.com?subject=" + percentEncode("タンブルリバーシ_Android_1.2") +
                       "&body=" +
                       percentEncode("表示に不具合等がある場合は、スクリーンショットの提供をお願いいたします。\n\n"));
    // Subject bytes as the mail composer will decode them.
    EXPECT_EQ(uri.substr(0, uri.find("&body=")),
              "mailto:support@example.com?subject=%E3%82%BF%E3%83%B3%E3%83%96%E3%83%AB%E3%83%AA%E3%83%90%E3%83%BC%E3%82%B7"
              "_Android_1.2");
    // Literal bytes, independent of percentEncode: the closing 。 is E3 80 82, and each of the two
    // line breaks becomes %0A.
    EXPECT_TRUE(uri.ends_with("%E3%80%82%0A%0A"));
}

TEST(ContactMail, AddressCannotInjectHeaders) {
    // The 24 characters are "mailto:" (7), the escaped address (14) and "?su" (3), so the first
    // bare "?" is the one that opens the subject.
    EXPECT_EQ(contactMailUri("a?cc=x@y.z", "1").substr(0, 24), "mailto:a%3Fcc%3Dx@y.z?su");
}

TEST(OutsideAddresses, ByPlatform) {
    const struct {
        Platform platform;
        const char* appList;
        const char* chara;
    } cases[] = {
        {Platform::Android, "https://apps.example.com/applist/tamble.php?Name=tamble_reversi",
         "https://chara.example.com/sp/?access_from=hvapp_i13"},
        {Platform::IPhone, "", "https://chara.example.com/sp/?access_from=hvapp_i14"},
        {Platform::Other, "https://apps.example.com/applist/tamble.php?Name=tamble_reversi",
         "https://chara.example.com/"},
    };
    // On an iPhone the app-list address is empty even though a base is given.
    for (const auto& c : cases) {
        EXPECT_EQ(appListAddress(c.platform, "https://apps.example.com/"), c.appList);
        EXPECT_EQ(characterSiteAddress(c.platform, "https://chara.example.com/"), c.chara);
    }
    // Base addresses written without the trailing slash join the same way.
    EXPECT_EQ(characterSiteAddress(Platform::Android, "https://chara.example.com"),
              "https://chara.example.com/sp/?access_from=hvapp_i13");
}

}  // namespace
}  // namespace tr
