#include "service/HalvernReplies.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/Helpers.h"
#include "platform/Json.h"

namespace tr::replies {

namespace {

// "true" / "false" in any letter case; none for anything else.
std::optional<bool> readFlag(const Json& row, const char* key) {
    auto v = stringAt(row, key);
    if (!v) return std::nullopt;
    std::string l = lowerAscii(*v);
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

// A decimal integer of digits only (no sign, no spaces), small enough for an int.
std::optional<int> readNumber(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A version part as its digits without leading zeros ("" for 0), however many there are: a
// build number of ten digits is still a number. None for anything but digits.
std::optional<std::string_view> versionPart(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));
    return s;
}

// An optional string member: absent reads as empty, another type is a bad reply.
bool optionalString(const Json& row, const std::string& key, std::string& out) {
    const Json* m = member(row, key);
    if (!m) {
        out.clear();
        return true;
    }
    if (!m->is_string()) return false;
    out = m->get<std::string>();
    return true;
}

// A notice is for one alert box: text past this many bytes could never show in it, and
// laying out megabytes would stall the frame for seconds. Cut at a character boundary.
constexpr size_t kMaxNoticeBytes = 4000;

std::string boundedNotice(const std::string& text) {
    if (text.size() <= kMaxNoticeBytes) return text;
    size_t end = kMaxNoticeBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "…";
}

// The server reports its own failures in the body.
bool reportsError(const std::string& body) { return body.find("Error") != std::string::npos; }

}  // namespace

bool isCountryCode(const std::string& body) {
    return body.size() == 2 && std::isalpha(static_cast<unsigned char>(body[0])) &&
           std::isalpha(static_cast<unsigned char>(body[1]));
}

std::optional<DeviceEntries> readCommonInfo(const std::string& body) {
    if (body.empty() || reportsError(body)) return std::nullopt;
    auto j = parseJson(body);
    if (!j || !j->is_array()) return std::nullopt;
    DeviceEntries out;
    for (const Json& e : *j) {
        if (!e.is_object()) return std::nullopt;
        auto kind = stringAt(e, "Kind");
        if (!kind) return std::nullopt;
        if (*kind != "iPadModel" && *kind != "iPhoneSize") continue;
        auto data = stringAt(e, "Data");
        if (!data) return std::nullopt;
        if (*kind == "iPadModel") {
            out.iPadModels.push_back(*data);
        } else {
            auto parts = splitList(*data, ',');
            if (parts.size() != 2) return std::nullopt;
            auto w = readNumber(parts[0]), h = readNumber(parts[1]);
            if (!w || !h) return std::nullopt;
            out.iPhoneSizes.push_back(Vec2{static_cast<float>(*w), static_cast<float>(*h)});
        }
    }
    return out;
}

std::optional<AppProperties> readProperties(const std::string& body, const std::string& os,
                                            const std::string& installed, AppProperties p) {
    if (body.empty() || reportsError(body)) return std::nullopt;
    auto j = parseJson(body);
    if (!j || !j->is_array()) return std::nullopt;
    for (const Json& row : *j) {
        if (!row.is_object()) return std::nullopt;
        auto bundle = stringAt(row, "Bundle");
        auto flag = readFlag(row, "Maintenance");
        if (!bundle || !flag) return std::nullopt;
        if (*bundle == "All") {
            p.maintenance = *flag;
            continue;
        }
        if (!optionalString(row, os + "ID", p.appId) || !optionalString(row, os + "Ver", p.version) ||
            !optionalString(row, "ReviewVer", p.reviewVer))
            return std::nullopt;
        if (!p.maintenance) p.maintenance = *flag;
    }
    p.update = false;
    if (installed != p.version && !compareVersions(installed, p.version, p.update)) return std::nullopt;
    return p;
}

std::optional<News> readNews(const std::string& body, bool japanese) {
    if (reportsError(body)) return std::nullopt;
    auto j = parseJson(body);
    if (!j) return std::nullopt;
    News news;
    // "null" (also with white space around it): no news.
    if (j->is_null()) {
        news.none = true;
        return news;
    }
    if (!j->is_array()) return std::nullopt;
    for (const Json& n : *j) {
        if (!n.is_object()) return std::nullopt;
        auto text = stringAt(n, japanese ? "DiscriptJP" : "DiscriptEN");
        if (!text) return std::nullopt;
        Notice notice;
        // The text is drawn as a C string: a NUL would end it there, and all after it lost.
        std::string whole = std::move(*text);
        notice.nulsDropped = static_cast<int>(std::erase(whole, '\0'));
        notice.text = boundedNotice(whole);
        if (const Json* link = member(n, "LinkURL"); link && !link->is_null()) {
            if (!link->is_string()) return std::nullopt;
            notice.hasLink = true;
            notice.link = link->get<std::string>();
        }
        news.notices.push_back(std::move(notice));
    }
    return news;
}

bool compareVersions(const std::string& installed, const std::string& server, bool& update) {
    update = false;
    auto mine = splitList(installed, '.');
    auto theirs = splitList(server, '.');
    if (theirs.size() < mine.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        auto s = versionPart(theirs[i]);
        if (!s) return false;
        // Our own version text is not the server's to break: a part we can't read ends
        // the comparison with no update.
        auto m = versionPart(mine[i]);
        if (!m) return true;
        // Digits without leading zeros: the longer is the larger, else the text decides.
        const int order = m->size() != s->size() ? (m->size() < s->size() ? -1 : 1) : m->compare(*s);
        if (order < 0) {
            update = true;
            return true;
        }
        if (order > 0) return true;
    }
    return true;
}

}  // namespace tr::replies
