/*
 * Small shared helpers: null-tolerant activation, preference and language lookups, and strict text
 * splitting and number parsing.
 */
#include "common/Helpers.h"

#include <cctype>
#include <charconv>

#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/Services.h"

namespace tr {

void setActive(const ObjRef& o, bool on) {
    if (o) o->setActive(on);
}

int prefInt(const char* key, int def) {
    return services().prefs->getInt(key, def);
}

// rfind from position 0 is a prefix test, so "ja-JP" matches as well as "ja".
bool japanese() { return services().device.language.rfind("ja", 0) == 0; }

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The pieces are views into the caller's text, which must outlive them.
std::vector<std::string_view> splitList(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t p = text.find(sep, start);
        pieces.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) return pieces;
        start = p + 1;
    }
}

std::optional<int> parseInt(std::string_view piece) {
    int v = 0;
    const char* b = piece.data();
    const char* e = b + piece.size();
    auto [end, ec] = std::from_chars(b, e, v);
    // All three tests are needed: an empty piece, a value outside int, and leftover characters
    // such as "12x", where parsing stops at the x.
    if (b == e || ec != std::errc() || end != e) return std::nullopt;
    return v;
}

}  // namespace tr
