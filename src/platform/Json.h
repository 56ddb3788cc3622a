// The JSON reader. Game code includes this and never the library header itself, and
// reads outside input (server replies, stored files) only through these helpers, which
// never throw.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/JsonFwd.h"

namespace tr {

namespace detail {
// The library's tree builder, told to keep the reason of a parse error instead of throwing it.
struct KeepingDomParser : nlohmann::detail::json_sax_dom_parser<Json> {
    KeepingDomParser(Json& root, std::string* error) : json_sax_dom_parser(root, /*allow_exceptions=*/false), error(error) {}
    template <class Exception> bool parse_error(std::size_t at, const std::string& token, const Exception& ex) {
        failed = true;
        if (error) *error = ex.what();
        return json_sax_dom_parser::parse_error(at, token, ex);
    }
    std::string* error;
    bool failed = false;
};
}  // namespace detail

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
    // The no-throw parse, so that builds without exceptions (the browser's) read the same.
    Json j;
    detail::KeepingDomParser sax(j, error);
    if (Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, /*strict=*/true,
                        /*ignore_comments=*/false) &&
        !sax.failed)
        return j;
    if (error && error->empty()) *error = "unreadable JSON";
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
