#include "screens/Links.h"

namespace tr {

namespace {
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
}  // namespace

std::string percentEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string joinAddress(std::string_view base, std::string_view rest) {
    std::string out(base);
    if (!out.empty() && out.back() == '/') out.pop_back();
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    out += '/';
    out += rest;
    return out;
}

std::string contactMailUri(const std::string& address, const std::string& version) {
    // The support desk sorts mail by this subject, so the word stays "Android" everywhere.
    const std::string subject = "タンブルリバーシ_Android_" + version;
    const std::string body = "表示に不具合等がある場合は、スクリーンショットの提供をお願いいたします。\n\n";
    // The address is a build setting; escape it all the same (keeping "@") so that a
    // "?" or "&" in it could never start or split the header part.
    std::string to;
    for (char c : address) to += c == '@' ? std::string("@") : percentEncode(std::string_view(&c, 1));
    return "mailto:" + to + "?subject=" + percentEncode(subject) + "&body=" + percentEncode(body);
}

std::string appListAddress(Platform platform, const std::string& base) {
    if (platform == Platform::IPhone) return "";
    return joinAddress(base, "applist/tamble.php?Name=tamble_reversi");
}

std::string characterSiteAddress(Platform platform, const std::string& base) {
    switch (platform) {
    case Platform::IPhone: return joinAddress(base, "sp/?access_from=hvapp_i14");
    case Platform::Android: return joinAddress(base, "sp/?access_from=hvapp_i13");
    case Platform::Other: break;
    }
    return base;
}

}  // namespace tr
