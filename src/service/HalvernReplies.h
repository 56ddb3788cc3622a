// Reading the service server's replies: a reply body in, plain values out, nothing else
// touched. A reply of another shape, or one that reports an error, reads as none, and the
// start-up sequence treats it as a failed request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace tr::replies {

// The country check: a bare two-letter body is the answer.
bool isCountryCode(const std::string& body);

// The device facts of the common info reply.
struct DeviceEntries {
    std::vector<std::string> iPadModels;
    std::vector<Vec2> iPhoneSizes;
};
std::optional<DeviceEntries> readCommonInfo(const std::string& body);

// The app's property rows: the maintenance switch, the store's identifier and version for
// this platform, the version under review.
struct AppProperties {
    bool maintenance = false;
    std::string appId, version, reviewVer;
    // The store's version is newer than the installed one.
    bool update = false;
};
// The rows read over `current` (what a row leaves out stays as it was); `os` starts the
// platform's keys ("AndroidID", "AndroidVer"); `installed` is the installed version.
std::optional<AppProperties> readProperties(const std::string& body, const std::string& os,
                                            const std::string& installed, AppProperties current);

// The news reply: "null" is no news, otherwise a list of notices.
struct Notice {
    std::string text;
    bool hasLink = false;
    std::string link;
    // NUL characters taken out of the text, which would end it there on the screen.
    int nulsDropped = 0;
};
struct News {
    bool none = false;
    std::vector<Notice> notices;
};
// `japanese` picks the text of each notice; a notice longer than an alert could show is
// cut short (at 4,000 bytes, what the server itself takes) and ends in "…".
std::optional<News> readNews(const std::string& body, bool japanese);

// `update` := the server's version is newer, part by part as numbers of any length. False
// when the two can't be compared (a non-numeric part, or a server version with fewer parts
// than the installed one).
bool compareVersions(const std::string& installed, const std::string& server, bool& update);

}  // namespace tr::replies
