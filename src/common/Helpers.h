// Small helpers that the game's components share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

class ObjRef;

// Activates or deactivates the object; none does nothing.
void setActive(const ObjRef& o, bool on);

// An integer preference, `def` when it is not stored (or there is no store).
int prefInt(const char* key, int def);

// The device's language is Japanese (the texts of the templates are Japanese; the
// components switch to English otherwise).
bool japanese();

// ASCII letters in lower case, other bytes as they are.
std::string lowerAscii(std::string text);

// The pieces of `text` between `sep`s, empty ones included: "" is one empty piece,
// "1," is "1" and "".
std::vector<std::string_view> splitList(std::string_view text, char sep);

// A whole piece as a decimal int: digits with an optional leading '-', nothing else.
std::optional<int> parseInt(std::string_view piece);

}  // namespace tr
