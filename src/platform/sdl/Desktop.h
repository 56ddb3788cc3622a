// Desktop backends of the outside-the-app services. Each records and logs like its
// headless counterpart, then does the desktop's nearest equivalent.
#pragma once

#include <functional>
#include <string>

#include "platform/Recorders.h"

namespace tr {

// The language of the desktop's first preferred locale (SDL_GetPreferredLocales,
// which reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG on Linux); "" when it names none.
std::string preferredLanguage();

// Hands web and mail addresses to the system (SDL_OpenURL). Other schemes are refused with
// a log line: addresses can come from server replies, and the system opener would launch
// whatever handler a scheme names.
class DesktopUrlOpener : public RecordingUrlOpener {
public:
    using Launcher = std::function<bool(const std::string& address, std::string& error)>;
    // The launcher is SDL_OpenURL unless a test gives another.
    explicit DesktopUrlOpener(Launcher launcher = {});
    void open(const std::string& address) override;
    static bool isOpenable(const std::string& address);

private:
    Launcher launcher_;
};

// No share sheet on the desktop: the message and link go to the clipboard, and a notice
// on the screen says so for a moment. Headless runs leave the clipboard alone.
class DesktopShareSheet : public RecordingShareSheet {
public:
    explicit DesktopShareSheet(bool useClipboard = true) : useClipboard_(useClipboard) {}
    void share(const std::string& message, const std::string& link, const std::string& imagePath) override;

private:
    bool useClipboard_;
};

}  // namespace tr
