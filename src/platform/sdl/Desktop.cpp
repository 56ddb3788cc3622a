/*
 * Connects the URL and share services to SDL and reads the desktop's preferred language. Both
 * overrides call their recording base class first, so a request is recorded even when it is then
 * refused or fails. A failure ends as a log line and is not reported to the caller.
 */
#include "platform/sdl/Desktop.h"

#include <SDL.h>

#include <cctype>

#include "platform/Log.h"

namespace tr {
namespace {

bool sdlOpenUrl(const std::string& address, std::string& error) {
    if (SDL_OpenURL(address.c_str()) == 0) return true;
    error = SDL_GetError();
    return false;
}

}  // namespace

std::string preferredLanguage() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    std::string out;
    // SDL ends the array with an entry whose language is null; the pointer itself is null when it
    // has no locales.
    for (SDL_Locale* l = locales; l && l->language; ++l) {
        std::string lang = l->language;
        // "C" and "POSIX" name no language: English, as the environment fallback reads them.
        if (lang == "C" || lang == "POSIX") {
            out = "en";
            break;
        }
        // The whole language: "jam" is not Japanese.
        if (!lang.empty()) {
            out = lang;
            break;
        }
    }
    // One free releases the list and its strings, so the language was copied out first.
    SDL_free(locales);
    return out;
}

DesktopUrlOpener::DesktopUrlOpener(Launcher launcher)
    : launcher_(launcher ? std::move(launcher) : Launcher(sdlOpenUrl)) {}

bool DesktopUrlOpener::isOpenable(const std::string& address) {
    auto colon = address.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "mailto") return colon + 1 < address.size();
    return (scheme == "http" || scheme == "https") && address.compare(colon, 3, "://") == 0 &&
           address.size() > colon + 3;
}

void DesktopUrlOpener::open(const std::string& address) {
    RecordingUrlOpener::open(address);
    if (!isOpenable(address)) {
        logLine("open refused: not a web or mail address");
        return;
    }
    std::string error;
    if (!launcher_(address, error)) logLine("open failed: " + error);
}

void DesktopShareSheet::share(const std::string& message, const std::string& link, const std::string& imagePath) {
    RecordingShareSheet::share(message, link, imagePath);
    // With the clipboard off, the test stops at the flag and the notice is still shown.
    if (useClipboard_ && SDL_SetClipboardText(clipboardText(message, link).c_str()) != 0) {
        logLine(std::string("clipboard unavailable: ") + SDL_GetError());
        return;
    }
    showCopiedNotice();
}

}  // namespace tr
