// Checks and conversions for text that comes from outside: request bodies,
// query strings and the admin command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvern {

// Decodes an application/x-www-form-urlencoded body. '+' is a space; a '%'
// not followed by two hex digits is kept as it is, so bad encodings never
// throw. The first occurrence of a repeated name wins.
std::map<std::string, std::string> parseForm(std::string_view body);

// Decodes %XX in an address path; '+' stays '+'. The result may hold any
// byte, NUL included.
std::string decodePath(std::string_view s);

bool isValidUtf8(std::string_view s);

// Printable ASCII only, at most maxLen bytes, with anything else shown as
// \xHH: request data goes into the log this way so it cannot forge lines.
std::string logSafe(std::string_view s, size_t maxLen = 200);

// Text for a terminal: UTF-8 as it is, so that Japanese stays readable, but control
// characters (C0, DEL, C1) and bytes that are not UTF-8 as \xHH and the backslash as
// \\, so that stored text can neither move the cursor nor pass for something else.
std::string displaySafe(std::string_view s);

// Appends the byte as it is when it is printable ASCII other than the backslash (and other
// than the space unless `space`), else as \xHH.
void appendLogByte(std::string& out, unsigned char c, bool space = true);

// The time now in UTC, written with a strftime format.
std::string utcTimeText(const char* format);

std::string htmlEscape(std::string_view s);

// Dotted version of exactly three decimal numbers, as the store shows it.
bool isVersion(std::string_view s);
// Store identifier: package name or numeric id.
bool isStoreId(std::string_view s);
// App bundle name on this server.
bool isBundleName(std::string_view s);
// Folder and page names used in page addresses.
bool isPageName(std::string_view s);
// Two ASCII capital letters.
bool isCountryCode(std::string_view s);
// Absolute http(s) address without spaces or control characters.
bool isHttpUrl(std::string_view s);

}  // namespace halvern
