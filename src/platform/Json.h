// The JSON reader. Game code includes this and never the library header itself, and
// reads outside input (server replies, stored files) only through these helpers, which
// never throw.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonFwd.h"

namespace tr {

// How far a text may go before it stops being data and becomes an attack on the reader.
// The library copies and prints values recursively, so a tree must never be deeper than a
// stack can walk.
struct JsonLimits {
    // Arrays and objects nested deeper than this fail the parse with a reason...
    int maxDepth = 256;
    // ...or, when set, each one is kept as the string kJsonTooDeep in its place: a file
    // whose one value is a bomb keeps its other values.
    bool cutTooDeep = false;
    // A number beyond a double fails the parse, or, when set, is kept as the object
    // {"number out of range": "<its text>"}, which reads as no number of any kind.
    bool keepHugeNumbers = false;
};

inline constexpr const char* kJsonTooDeep = "(nested too deep)";

// The parsed value, or none for anything that is not one whole JSON text (including
// ill-formed UTF-8 inside strings, NUL bytes, trailing garbage and nesting past the limit).
// `error`, when given, gets a short reason on failure.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr, const JsonLimits& limits = {});

// The deepest nesting of arrays and objects in the value (a scalar is 0), counted without
// recursion, so any tree can be measured.
int jsonDepth(const Json& v);

// The value as compact JSON text, at most about maxChars long (cut with "…"), without
// recursion: for log lines about values from outside.
std::string dumpBounded(const Json& v, std::size_t maxChars = 60);

// The member `key` of an object, or null when `j` is no object or has no such member.
inline const Json* member(const Json& j, std::string_view key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// The member `key` when it is a string.
inline std::optional<std::string> stringAt(const Json& j, std::string_view key) {
    const Json* m = member(j, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

}  // namespace tr
