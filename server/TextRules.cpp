/*
 * Decodes form bodies and address paths, escapes text for logs, terminals and HTML, and tests
 * whether a string has an accepted shape. Both decoders share decodeComponent and differ in how
 * they treat '+'. isValidUtf8 and displaySafe walk the text through utf8At, while logSafe goes
 * byte by byte through appendLogByte. The name and version checks rest on allOf with ASCII
 * character tests. No function keeps state between calls, and malformed input gives literal text,
 * an escape or false.
 */
#include "TextRules.h"

#include <cstdint>
#include <ctime>

namespace halvern {

namespace {
// The -1 for a non-digit doubles as the test in decodeComponent, so both digits are checked before
// their values are combined.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass, so decoded output is never decoded again: "%2541" becomes "%41", and "%2B" becomes a
// '+' that is not then turned into a space.
std::string decodeComponent(std::string_view s, bool plusIsSpace = true) {
    std::string out;
    // Each step consumes at least as many bytes as it writes, so the input size is enough.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// True for an empty string, which is why the callers test for emptiness themselves.
bool allOf(std::string_view s, bool (*ok)(char)) {
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

std::string decodePath(std::string_view s) { return decodeComponent(s, false); }

std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    // After the last pair pos is size() + 1, which ends the loop. A trailing '&' leaves pos at
    // size(), where substr is still valid and gives an empty pair.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        // Split first, decode afterwards: an encoded "%26" or "%3D" inside a value stays data and
        // does not act as a separator.
        std::string_view pair = body.substr(pos, amp - pos);
        if (!pair.empty()) {
            // The first '=' divides the pair, so "a=b=c" gives "a" the value "b=c". Without an '='
            // the whole pair is the name and the value is empty.
            size_t eq = pair.find('=');
            std::string name = decodeComponent(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : decodeComponent(pair.substr(eq + 1));
            // emplace leaves an existing entry alone, so an assignment here would let later
            // duplicates replace the first.
            fields.emplace(std::move(name), std::move(value));
        }
        pos = amp + 1;
    }
    return fields;
}

namespace {
// The length of the UTF-8 sequence at s[i] and its code point, or 0 when there is none.
size_t utf8At(std::string_view s, size_t i, uint32_t& cp) {
    // The caller guarantees i < s.size(). The lead byte gives the length and the top bits of cp,
    // and each following byte adds six more: E3 81 82 goes 0x3, 0xC1, 0x3042. cp has no meaning
    // when the result is 0.
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// 0x1B is appended as \x1B. The parameter is unsigned so that the shift gives an index from 0 to
// 15.
void appendHex(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}
}  // namespace

bool isValidUtf8(std::string_view s) {
    uint32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8At(s, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string displaySafe(std::string_view s) {
    std::string out;
    uint32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8At(s, i, cp);
        if (len == 0) {
            // Escape one byte and try again at the next, so a broken sequence does not swallow
            // valid text after it.
            appendHex(out, static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        // C0, DEL and C1 are what a terminal would act on.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            // A C1 character takes two bytes in UTF-8, and each gets its own escape: U+0085
            // becomes \xC2\x85.
            for (size_t k = 0; k < len; ++k) appendHex(out, static_cast<unsigned char>(s[i + k]));
        } else if (cp == '\\') {
            // Doubled so that a backslash in the stored text cannot be mistaken for the start of
            // an escape.
            out += "\\\\";
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

void appendLogByte(std::string& out, unsigned char c, bool space) {
    if (c > 0x20 && c < 0x7F && c != '\\')
        out += static_cast<char>(c);
    else if (c == 0x20 && space)
        out += ' ';
    else
        appendHex(out, c);
}

std::string logSafe(std::string_view s, size_t maxLen) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The limit counts output, so an escaped byte uses four of it. The dots appear just when
        // input is left over.
        if (out.size() >= maxLen) {
            out += "...";
            break;
        }
        appendLogByte(out, static_cast<unsigned char>(s[i]));
    }
    return out;
}

std::string utcTimeText(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // strftime returns 0 when the text does not fit in buf, and the result is then an empty
    // string.
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// Both quote characters are replaced too, so the result also fits inside a quoted attribute value.
std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool isVersion(std::string_view s) {
    int parts = 0;
    size_t pos = 0;
    while (true) {
        size_t dot = s.find('.', pos);
        std::string_view part = s.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // The empty test rejects "", "1..3" and "1.2."; six digits at most keep each part within
        // an int.
        if (part.empty() || part.size() > 6 || !allOf(part, isDigit)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return parts == 3;
}

bool isStoreId(std::string_view s) {
    return !s.empty() && s.size() <= 128 && allOf(s, [](char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool isBundleName(std::string_view s) { return isStoreId(s); }

bool isPageName(std::string_view s) {
    return !s.empty() && s.size() <= 64 && allOf(s, [](char c) { return isAlnum(c) || c == '_' || c == '-'; });
}

bool isCountryCode(std::string_view s) {
    return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

bool isHttpUrl(std::string_view s) {
    if (s.size() > 2048) return false;
    std::string_view rest;
    if (s.substr(0, 8) == "https://")
        rest = s.substr(8);
    else if (s.substr(0, 7) == "http://")
        rest = s.substr(7);
    else
        return false;
    if (rest.empty() || rest[0] == '/') return false;
    for (char c : s) {
        // As a signed char, a byte from 0x80 up would be negative and fail the test below, though
        // non-ASCII UTF-8 is accepted.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return isValidUtf8(s);
}

}  // namespace halvern
