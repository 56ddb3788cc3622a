// The diagnostic log: plain lines, no levels, no time stamps. Lines go to the log file
// when one is set, to stderr unless told not to, and to any capture a test installs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

void logLine(std::string_view line);
// A line the person who started the program must see: on stderr even while the log stays
// off it, and in the log.
void logForUser(std::string_view line);

// The log's file ("" = none). False, with the reason in `error`, when the file cannot be
// opened for appending (a folder, a missing folder, no permission). Lines logged while no
// file was set and stderr was off are written to it first.
bool setLogFile(const std::string& path, std::string* error = nullptr);
// At this size the file becomes FILE.1 (FILE.1 becomes FILE.2, up to FILE.3; the oldest
// goes) and a new one begins; 0 = never.
void setLogMaxBytes(std::size_t bytes);
constexpr std::size_t kDefaultLogMaxBytes = 1024 * 1024;
void setLogToStderr(bool on);
// What writes a line where stderr would (the platform's own log, e.g. SDL_Log on a phone,
// where stderr goes nowhere); null goes back to stderr.
void setLogWriter(void (*write)(std::string_view line));

// Tests read what was logged.
struct LogCapture {
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines;
    // Called with each line as it is logged, for a test that must act at that very moment.
    std::function<void(const std::string&)> onLine;
    bool contains(std::string_view line) const;
    int count(std::string_view line) const;
};

}  // namespace tr
