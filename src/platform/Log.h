// The diagnostic log: plain lines, no levels, no time stamps. Lines go to stderr,
// to the --log file when one is set, and to any capture a test installs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

void logLine(std::string_view line);

// Where lines go besides stderr ("" = no file). False, with the reason in `error`, when the
// file cannot be opened for appending (a folder, a missing folder, no permission).
bool setLogFile(const std::string& path, std::string* error = nullptr);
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
