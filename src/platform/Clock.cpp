/*
 * Reads the system clock, breaks the time down as UTC or local time, and formats it through
 * strftime.
 */
#include "platform/Clock.h"

namespace tr {

std::tm clockNow(bool utc) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (utc) gmtime_r(&t, &tm);
    else localtime_r(&t, &tm);
    return tm;
}

std::string clockText(const char* format, bool utc) {
    const std::tm tm = clockNow(utc);
    // Holds 63 characters and the terminator; strftime returns 0 for a longer result, which gives
    // an empty string.
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace tr
