// Byte-level text helpers for text that comes from outside: stored files, server replies,
// scripts. Strings are UTF-8 bytes to the game.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tr {

// The length of the well-formed UTF-8 sequence at the start of s (1..4), or 0 when the
// first byte does not start one (stray continuation, overlong form, surrogate, past U+10FFFF,
// cut short).
std::size_t utf8SequenceLength(std::string_view s);

// s with every byte that is not part of a well-formed sequence replaced by U+FFFD;
// `replaced` (when given) gets how many bytes were.
std::string replaceIllFormedUtf8(std::string_view s, std::size_t* replaced = nullptr);

// s made safe for one log line: control bytes, backslashes and ill-formed bytes written as
// \n, \r, \t, \\ or \xHH; cut after about maxBytes of s (at a character boundary) with the
// whole size noted, so a huge or hostile text cannot flood the log or forge lines in it.
std::string escapeForLog(std::string_view s, std::size_t maxBytes = 300);

}  // namespace tr
