// Reply bodies in the shapes the app's start-up module reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HalvernStore.h"

namespace halvern {

// [{"Kind": ..., "Data": ...}, ...]
std::string commonInfoReply(const std::vector<DeviceEntry>& devices);

// The maker-wide "All" row first, then the app's own row when the bundle is
// known. An unknown bundle gets the "All" row alone: the maker-wide switch
// still applies, and the app keeps its installed version (no update alert).
std::string propertyReply(bool makerMaintenance, const std::optional<AppRow>& app);

// "null" when there is nothing to tell, else a JSON list of notices.
std::string newsReply(const std::vector<Notice>& notices);

// The app treats any reply containing the word "Error" as a failed request.
// Our JSON writes that word inside strings as "\u0045rror", which reads back
// as the same text, so a notice that merely mentions an error is shown as news
// instead of blocking the app with the no-network alert.
std::string shieldErrorWord(std::string json);

// A whole HTML document around a stored page fragment.
std::string pageDocument(const std::string& lang, const std::string& title, const std::string& bodyHtml);
std::string notFoundDocument();

}  // namespace halvern
