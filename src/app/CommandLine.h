// The program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr {

struct AppOptions {
    bool headless = false;
    std::string script;
    std::string dataDir, cacheDir;
    int screenWidth = 0, screenHeight = 0;  // 0 = the mode's default
    std::string model;
    std::string platform;  // "android", "ios", "other"; "" = android
    std::string language;  // any language tag; "" = from the system
    std::string serviceUrl, siteUrl;
    std::optional<std::uint64_t> seed;
    std::string logFile;  // "" = tamble-reversi.log in the data folder
    // The size at which the log file is rotated; unset = the default (1 MiB), 0 = never.
    std::optional<std::uint64_t> logMaxBytes;
    // The diagnostic log on stderr too, in a window run from a terminal (other runs have it).
    bool verbose = false;
    std::string configFile;  // "" = <program folder>/config/app.json
    std::string assetDir;    // "" = <program folder>/assets
    // --set KEY=VALUE: any per-app setting of config/app.json, applied over the file in order.
    std::vector<std::pair<std::string, std::string>> settings;
    // The device clock's hours (0..23); unset = the real clock.
    std::optional<int> localHour, utcHour;
    // The window's renderer: "auto" (software without a GPU), "software" or "accelerated".
    std::string renderer = "auto";
    bool help = false, version = false;
};

// Reads args (without the program name). False with a one-line reason on a bad command line.
bool parseCommandLine(const std::vector<std::string>& args, AppOptions& out, std::string& error);

std::string usageText();

// A screen size the game can lay out and draw (--screen, the script's screen, the page's).
bool screenSizeOk(int w, int h);

// A language tag's primary language, lower-case: "ja" of "ja-JP", of a POSIX locale
// "ja_JP.UTF-8" and of "JA"; "" when the tag names none.
std::string primaryLanguage(std::string_view tag);
// The language of the game's texts for a tag: "ja" for Japanese, "en" for every other.
std::string textLanguage(std::string_view tag);

// The keys of config/app.json, in the file's order.
const std::vector<std::string>& settingKeys();

}  // namespace tr
