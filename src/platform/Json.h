// The JSON reader. Game code includes this and never the library header itself, and
// reads outside input (server replies, stored files) only through these helpers, which
// never throw.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tr {

using Json = nlohmann::json;

// The parsed value, or none for anything that is not one whole JSON text (including
// ill-formed UTF-8 inside strings, NUL bytes and trailing garbage). `error`, when given, gets a
// short reason on failure.
inline std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr) {
    // The parser takes a NUL byte for the end of the input, which would let anything
    // after it through; valid JSON never holds a raw NUL.
    if (text.find('\0') != std::string_view::npos) {
        if (error) *error = "NUL byte in JSON text";
        return std::nullopt;
    }
    try {
        Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
        return j;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "unreadable JSON";
    }
    return std::nullopt;
}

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
