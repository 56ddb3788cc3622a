// The system clock as the calendar reads it, local or UTC: for time stamps in file names and
// records, and the hour of the day.
#pragma once

#include <ctime>
#include <string>

namespace tr {

// Now, broken down.
std::tm clockNow(bool utc);
// Now, written with a strftime format ("%Y%m%d-%H%M%S").
std::string clockText(const char* format, bool utc);

}  // namespace tr
