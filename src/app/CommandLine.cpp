/*
 * Turns the argument list into AppOptions and holds the checks that other inputs share with it.
 * parseCommandLine walks the arguments once: a plain flag sets a bool, and any other option is
 * looked up in a table of setters that check the value and write straight into the caller's
 * options. The first refusal ends the walk with a one-line reason. The list of setting keys feeds
 * both the --set check and the usage text.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "platform/Http.h"

namespace tr {

namespace {
// The first x or X splits the value: in "1280x720" it is at 4, so w comes from "1280" and h from
// "720". Each part must be a number to its last character, which refuses "720px" and a second x. w
// and h may already be written when this returns false.
bool parseScreen(const std::string& v, int& w, int& h) {
    auto x = v.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= v.size()) return false;
    auto num = [](std::string_view s, int& out) {
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    std::string_view sv(v);
    if (!num(sv.substr(0, x), w) || !num(sv.substr(x + 1), h)) return false;
    return screenSizeOk(w, h);
}
// The number goes to a local first, so a refused value leaves out as it was; unset there means the
// real clock. "07" reads as 7, while "24" and "7h" are refused.
bool parseHour(const std::string& v, std::optional<int>& out) {
    int h = -1;
    auto r = std::from_chars(v.data(), v.data() + v.size(), h);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || h < 0 || h > 23) return false;
    out = h;
    return true;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}
}  // namespace

// The loader in Settings.cpp has its own table of these keys, with the field each one fills. A key
// added here alone would be accepted by --set and then match nothing there, so change both
// together.
const std::vector<std::string>& settingKeys() {
    static const std::vector<std::string> keys = {
        "Bundle",   "Path",      "ServiceUrl",    "SiteUrl",   "StoreUrl", "ShareLink", "SupportMail",
        "AppListUrl", "CharacterSiteUrl", "SocialUrl", "DefaultWebUrl", "AppName", "AppId", "Version",
    };
    return keys;
}

// The setting keys are spliced in from settingKeys(); the option names and defaults are plain
// text, to be kept in step with parseCommandLine by hand.
std::string usageText() {
    return "usage: tamble-reversi [--headless] [--script FILE] [--data-dir DIR] [--cache-dir DIR]\n"
           "                      [--screen WxH] [--model NAME] [--platform android|ios|other]\n"
           "                      [--language TAG] [--service-url URL] [--site-url URL]\n"
           "                      [--seed N] [--log FILE] [--log-max-bytes N] [--verbose]\n"
           "                      [--config FILE] [--assets DIR]\n"
           "                      [--set KEY=VALUE]... [--local-hour H] [--utc-hour H]\n"
           "                      [--renderer auto|software|accelerated] [--help] [--version]\n"
           "  --headless       no window, virtual clock; ends at the end of the script\n"
           "  --script FILE    run commands: wait S, tap NAME, tap X Y, key NAME, screen W H,\n"
           "                   shot FILE, quit;\n"
           "                   keys: up down left right return space a..h 1..8 back quit\n"
           "                   fullscreen pageup pagedown home end pad-a pad-b pad-up ...\n"
           "  --data-dir DIR   persistent data folder (preferences, screenshots)\n"
           "  --cache-dir DIR  temporary cache folder\n"
           "  --screen WxH     device screen size in pixels\n"
           "  --model NAME     device model name\n"
           "  --platform P     platform identity (default android)\n"
           "  --language TAG   the language, any tag (ja, ja-JP, fr, zh-Hant-TW, ...): Japanese\n"
           "                   texts for Japanese, English for every other (default: the desktop's\n"
           "                   preferred languages, which are LANGUAGE, LC_ALL, LC_MESSAGES or LANG)\n"
           "  --service-url U  service server base address (http:// or https://)\n"
           "  --site-url U     site base address (http:// or https://)\n"
           "  --seed N         seed of the random generator\n"
           "  --log FILE       the diagnostic log's file (default: tamble-reversi.log in the data\n"
           "                   folder)\n"
           "  --log-max-bytes N  rotate the log file at N bytes: it becomes FILE.1, the older\n"
           "                   ones FILE.2 and FILE.3 (default 1048576; 0 = never)\n"
           "  --verbose        the diagnostic log on stderr too; a window started from a\n"
           "                   terminal writes it to its file only, other runs to both\n"
           "  --config FILE    per-app settings (default: config/app.json beside the program)\n"
           "  --assets DIR     asset folder (default: assets beside the program)\n"
           "  --set KEY=VALUE  override one per-app setting of the settings file (repeatable);\n"
           "                   KEY is one of " + joined(settingKeys()) + ";\n"
           "                   --service-url and --site-url win over ServiceUrl and SiteUrl\n"
           "  --local-hour H   hour of the device's local clock, 0..23 (default: the real clock)\n"
           "  --utc-hour H     hour of the device's UTC clock, 0..23 (default: the real clock)\n"
           "  --renderer R     how the window draws: auto (software when there is no GPU, the\n"
           "                   default), software, or accelerated\n";
}

bool screenSizeOk(int w, int h) {
    // Below this nothing is legible; above it the software renderer runs out of memory.
    return w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
}

// "ja_JP.UTF-8" stops at "_" and gives "ja". "C.UTF-8" leaves one letter and "POSIX" five, so both
// give "", as does a digit before the first separator.
std::string primaryLanguage(std::string_view tag) {
    // BCP 47 ends the primary subtag with "-", a POSIX locale with "_", "." or "@".
    std::string out;
    for (char c : tag) {
        if (c == '-' || c == '_' || c == '.' || c == '@') break;
        // The cast is needed because isalpha and tolower are undefined for a negative char, which
        // a non-ASCII byte can be.
        if (!std::isalpha(static_cast<unsigned char>(c))) return "";
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Two or three letters name a language; "x-..." and "i-..." tags name none.
    return out.size() >= 2 && out.size() <= 3 ? out : "";
}

// A tag that names no language gives "" there, so it reads as English too.
std::string textLanguage(std::string_view tag) { return primaryLanguage(tag) == "ja" ? "ja" : "en"; }

// A repeated option overwrites its earlier value, except --set, which appends. On false, o keeps
// what was set before the bad argument, and some setters store even the refused value, so the
// options are of use only after true.
bool parseCommandLine(const std::vector<std::string>& args, AppOptions& o, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    // Capturing dst by reference makes the setter write the field of o itself; the table is local,
    // so o outlives it.
    auto text = [](std::string& dst) -> Setter {
        return [&dst](const std::string& v) {
            dst = v;
            return true;
        };
    };
    // Why a value was refused, when there is more to say than that it was.
    std::string why;
    auto address = [&why](std::string& dst) -> Setter {
        return [&dst, &why](const std::string& v) {
            dst = v;
            return isServerAddress(v, &why);
        };
    };
    std::map<std::string, Setter> withValue = {
        {"--script", text(o.script)},
        {"--data-dir", text(o.dataDir)},
        {"--cache-dir", text(o.cacheDir)},
        {"--model", text(o.model)},
        {"--service-url", address(o.serviceUrl)},
        {"--site-url", address(o.siteUrl)},
        {"--log", text(o.logFile)},
        {"--config", text(o.configFile)},
        {"--assets", text(o.assetDir)},
        {"--screen", [&](const std::string& v) { return parseScreen(v, o.screenWidth, o.screenHeight); }},
        {"--platform",
         [&](const std::string& v) {
             o.platform = v;
             return v == "android" || v == "ios" || v == "other";
         }},
        {"--renderer",
         [&](const std::string& v) {
             o.renderer = v;
             return v == "auto" || v == "software" || v == "accelerated";
         }},
        // Every tag is taken: one the game has no texts for reads as English.
        {"--language", text(o.language)},
        {"--set",
         [&](const std::string& v) {
             // Only the first "=" splits: "AppName=a=b" gives the value "a=b", and "AppName=" an
             // empty one, which loadSettings accepts or refuses by key. The pairs keep their order
             // because a later one wins there.
             auto eq = v.find('=');
             if (eq == std::string::npos || eq == 0) return false;
             std::string key = v.substr(0, eq);
             const auto& keys = settingKeys();
             if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
             o.settings.emplace_back(key, v.substr(eq + 1));
             return true;
         }},
        {"--local-hour", [&](const std::string& v) { return parseHour(v, o.localHour); }},
        {"--utc-hour", [&](const std::string& v) { return parseHour(v, o.utcHour); }},
        {"--log-max-bytes",
         [&](const std::string& v) {
             // 0 is stored as a real value, distinct from unset, which means the default size.
             // "1M" is refused for its trailing letter, and a number past 64 bits for its error
             // code.
             std::uint64_t n = 0;
             auto r = std::from_chars(v.data(), v.data() + v.size(), n);
             if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return false;
             o.logMaxBytes = n;
             return true;
         }},
        {"--seed",
         [&](const std::string& v) {
             std::uint64_t n = 0;
             auto r = std::from_chars(v.data(), v.data() + v.size(), n);
             if (r.ec != std::errc() || r.ptr != v.data() + v.size() || v.empty()) return false;
             o.seed = n;
             return true;
         }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            // Splitting at the first "=" turns "--set=AppName=X" into "--set" and "AppName=X". The
            // flags above were compared with the whole argument, so "--headless=1" arrives here,
            // finds no setter and is an unknown option.
            std::string name = a, value;
            bool inlineValue = false;
            if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos)
                name = a.substr(0, eq), value = a.substr(eq + 1), inlineValue = true;
            auto it = withValue.find(name);
            if (it == withValue.end()) {
                error = "unknown option " + a;
                return false;
            }
            // The next argument is the value whatever it looks like: "--script --headless" names a
            // script file "--headless". The increment keeps the loop from reading it again as an
            // option. inlineValue, not emptiness, decides this, since "--language=" already has
            // its value.
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            // An empty language is the system's, as the page passes what the browser has.
            if ((value.empty() && name != "--language") || !it->second(value)) {
                error = "bad value for " + name + ": '" + value + "'" + (why.empty() ? "" : " (" + why + ")");
                return false;
            }
        }
    }
    return true;
}

}  // namespace tr
