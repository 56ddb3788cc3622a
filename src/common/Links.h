// Addresses the screens hand outside the app: the contact mail, the maker's app list and
// the character's site.
#pragma once

#include <string>
#include <string_view>

#include "platform/Services.h"

namespace tr {

// RFC 3986 data escaping: every UTF-8 byte other than A-Z a-z 0-9 - . _ ~ becomes %XX
// (upper-case hex).
std::string percentEncode(std::string_view text);

// base + "/" + rest without doubling or dropping the slash between them.
std::string joinAddress(std::string_view base, std::string_view rest);

// The contact mail as an RFC 6068 "mailto:" URI with the prepared subject and body.
std::string contactMailUri(const std::string& address, const std::string& version);

// The maker's app list; empty on iOS, where the control does nothing.
std::string appListAddress(Platform platform, const std::string& base);
// Opens the app list outside the app (nothing on iOS).
void openAppList();

// The character's site, tagged with where the visit came from on phones.
std::string characterSiteAddress(Platform platform, const std::string& base);

}  // namespace tr
