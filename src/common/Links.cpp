#include "common/Links.h"

#include "platform/Http.h"
#include "platform/Services.h"

namespace tr {

std::string percentEncode(std::string_view text) { return urlEncode(text); }

std::string joinAddress(std::string_view base, std::string_view rest) {
    std::string out(base);
    while (!out.empty() && out.back() == '/') out.pop_back();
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

void openAppList() {
    const std::string address = appListAddress(services().device.platform, services().config.appListUrl);
    if (!address.empty()) services().opener->open(address);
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
