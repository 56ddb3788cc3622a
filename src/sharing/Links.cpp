/*
 * Joins the configured server base and the app-list page path with exactly one slash.
 */
#include "sharing/Links.h"

namespace tr {

std::string appListAddress(const AppConfig& config) {
    std::string base = config.appListUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/applist/tamble.php?Name=tamble_reversi";
}

}  // namespace tr
