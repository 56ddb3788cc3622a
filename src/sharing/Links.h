// Outside addresses built from the per-app settings.
#pragma once

#include <string>

#include "platform/Services.h"

namespace tr {

// The maker's app-list page: the configured app-list server with this app's page.
std::string appListAddress(const AppConfig& config);

}  // namespace tr
