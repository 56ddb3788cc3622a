// The diagnostic log: plain lines, no levels, no time stamps. Lines go to stderr,
// to the --log file when one is set, and to any capture a test installs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tr {

void logLine(std::string_view line);

// Where lines go besides stderr.
void setLogFile(const std::string& path);
void setLogToStderr(bool on);

// Tests read what was logged.
struct LogCapture {
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines;
    bool contains(std::string_view line) const;
    int count(std::string_view line) const;
};

}  // namespace tr
