/*
 * Checks UTF-8 one sequence at a time and builds cleaned-up copies of text from that check. Both
 * string builders walk their input by the length utf8SequenceLength returns, and take 0 to mean
 * one bad byte to step over. No state is kept between calls.
 */
#include "platform/Text.h"

#include <cstdint>

namespace tr {

std::size_t utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return 1;
    std::size_t len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return 0;
    if (s.size() < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The bit patterns alone can still spell a forbidden value: C1 BF decodes to 0x7F, which fits
    // in one byte, so it is refused as overlong.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::string replaceIllFormedUtf8(std::string_view s, std::size_t* replaced) {
    std::string out;
    out.reserve(s.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8SequenceLength(s.substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets a good sequence right after a bad byte be found; a
            // cut-short E2 82 gives two replacements.
            ++bad, ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    if (replaced) *replaced = bad;
    return out;
}

std::string escapeForLog(std::string_view s, std::size_t maxBytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    std::size_t i = 0;
    // The limit counts bytes of s, not of out, and is tested only between sequences, so the last
    // one is copied whole.
    while (i < s.size() && i < maxBytes) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = utf8SequenceLength(s.substr(i));
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (n == 0 || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.append(s, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    if (i < s.size()) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

}  // namespace tr
