/*
 * Fills AppConfig and the app's id and version from the JSON settings file and the command line.
 * Values are laid over each other in a fixed order: the file, then each --set, then --service-url
 * and --site-url. The checks for missing and empty keys run after --set, so it can supply what the
 * file lacks. On failure the two structures may be partly filled.
 */
#include "app/Settings.h"

#include <algorithm>
#include <utility>

#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Services.h"

namespace tr {
namespace {

// The real file is half a KB; a settings file past this is not one.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// Settings that may be left out or empty: no address means the built-in service (and the
// privacy pages with it), and the window's title has a default.
bool optionalKey(const std::string& key) { return key == "ServiceUrl" || key == "SiteUrl" || key == "AppName"; }

// "1", "1.0.0", "10.2.33": what the title shows and the start-up check compares.
bool isVersion(const std::string& v) {
    // With no dot at the end, v[i + 1] below stays inside the text. "1..2" fails at its first dot.
    if (v.empty() || v.front() == '.' || v.back() == '.') return false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '.' ? v[i + 1] == '.' : (v[i] < '0' || v[i] > '9')) return false;
    }
    return true;
}

}  // namespace

std::string settingsFile(const AppOptions& opts, const std::string& programDir) {
    return opts.configFile.empty() ? joinPath(joinPath(programDir, "config"), "app.json") : opts.configFile;
}

bool loadSettings(const AppOptions& opts, const std::string& file, AppConfig& c, DeviceInfo& dev, std::string& error) {
    std::string err;
    auto text = readFile(file, &err, kMaxSettingsBytes);
    if (!text) {
        error = "cannot read the settings " + file + (err.empty() ? "" : ": " + err);
        return false;
    }
    auto json = parseJson(*text, &err);
    if (!json || !json->is_object()) {
        error = "the settings " + file + " are not a JSON object" + (err.empty() ? "" : ": " + err);
        return false;
    }
    // Each key points at its field, so the file and --set write through the same table. The keys
    // must match settingKeys().
    const std::pair<const char*, std::string*> keys[] = {
        {"Bundle", &c.bundle},
        {"Path", &c.path},
        {"ServiceUrl", &c.serviceUrl},
        {"SiteUrl", &c.siteUrl},
        {"StoreUrl", &c.storeUrl},
        {"ShareLink", &c.shareLink},
        {"SupportMail", &c.supportMail},
        {"AppListUrl", &c.appListUrl},
        {"CharacterSiteUrl", &c.characterSiteUrl},
        {"SocialUrl", &c.socialUrl},
        {"DefaultWebUrl", &c.defaultWebUrl},
        {"AppName", &c.appName},
        {"AppId", &dev.appId},
        {"Version", &dev.appVersion},
    };
    auto where = [&](const char* key) { return "the settings " + file + ": \"" + key + "\""; };
    // Records which keys were named at all, so that a required key left out is reported as missing
    // and one given as "" as empty.
    std::vector<std::string> given;
    for (auto& [key, dst] : keys) {
        const Json* v = member(*json, key);
        if (!v) continue;
        if (!v->is_string()) {
            error = where(key) + " must be a string";
            return false;
        }
        *dst = v->get<std::string>();
        given.emplace_back(key);
    }
    // Later pairs overwrite earlier ones; a key listed twice in given does no harm, as it is only
    // searched.
    for (const auto& [key, value] : opts.settings)
        for (auto& [k, dst] : keys)
            if (key == k) *dst = value, given.push_back(key);
    for (auto& [key, dst] : keys) {
        if (optionalKey(key)) continue;
        if (std::find(given.begin(), given.end(), key) == given.end()) {
            error = where(key) + " is missing";
            return false;
        }
        if (dst->empty()) {
            error = where(key) + " is empty";
            return false;
        }
    }
    if (!isVersion(dev.appVersion)) {
        error = where("Version") + " must be numbers between dots, like 1.0.0, not '" + dev.appVersion + "'";
        return false;
    }
    if (!opts.serviceUrl.empty()) c.serviceUrl = opts.serviceUrl;
    if (!opts.siteUrl.empty()) c.siteUrl = opts.siteUrl;
    // Checks the final addresses, whichever source they came from. Empty ones pass, and this runs
    // before the site takes over the service's address, so an error names the key that was really
    // set.
    for (const char* key : {"ServiceUrl", "SiteUrl"}) {
        const std::string& url = std::string(key) == "ServiceUrl" ? c.serviceUrl : c.siteUrl;
        if (std::string why; !url.empty() && !isServerAddress(url, &why)) {
            error = where(key) + " is no service address: '" + url + "' (" + why + ")";
            return false;
        }
    }
    // The privacy pages live with the service unless a site is named.
    if (c.siteUrl.empty()) c.siteUrl = c.serviceUrl;
    return true;
}

}  // namespace tr
