// The per-app settings: config/app.json (or --config), then the command line's --set,
// --service-url and --site-url over it. Read the same way by a run and by --version, so a
// file the game would refuse is refused by both, with the same message.
#pragma once

#include <string>

#include "app/CommandLine.h"

namespace tr {

struct AppConfig;
struct DeviceInfo;

// The file --config names, else config/app.json in programDir.
std::string settingsFile(const AppOptions& opts, const std::string& programDir);

// Fills `config` and the app id and version of `device`. False with a message naming the
// file and the key when the file cannot be read, is no JSON object or over 1 MB, or when a
// setting is missing, of the wrong type or not of its form (a service or site address
// that is not http(s), a version that is not numbers between dots).
bool loadSettings(const AppOptions& opts, const std::string& file, AppConfig& config, DeviceInfo& device,
                  std::string& error);

}  // namespace tr
