// The JSON value type by name only, for headers: the full library header costs most of a
// second per file that includes it, so only .cpp files that read or build values include
// platform/Json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tr {

using Json = nlohmann::json;

}  // namespace tr
