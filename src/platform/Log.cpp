/*
 * Hands each line in turn to stderr or the platform's writer, to the log file if one is open, and
 * to the registered captures. These targets are process-wide state that the setters and
 * LogCapture's constructor and destructor change.
 */
#include "platform/Log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>

namespace tr {
namespace {
bool toStderr = true;
void (*writer)(std::string_view) = nullptr;
// Returns a reference so that setLogFile() can replace the pointer in place.
std::FILE*& logFile() {
    static std::FILE* f = nullptr;
    return f;
}
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> c;
    return c;
}
}  // namespace

void logLine(std::string_view line) {
    // The writer stands in for stderr, so setLogToStderr(false) silences it as well.
    if (toStderr && writer) {
        writer(line);
    } else if (toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (std::FILE* f = logFile()) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        // Flushing after each line keeps lines already logged from being lost in the buffer if the
        // process crashes.
        std::fflush(f);
    }
    for (auto* c : captures()) {
        c->lines.emplace_back(line);
        // The line is stored first, so the callback already finds it through count() and
        // contains().
        if (c->onLine) c->onLine(c->lines.back());
    }
}

bool setLogFile(const std::string& path, std::string* error) {
    std::FILE*& f = logFile();
    if (f) std::fclose(f);
    // Cleared before the checks below, so a failed call leaves no log file rather than a closed
    // handle.
    f = nullptr;
    if (path.empty()) return true;
    // A folder would open for reading and then take no line; say so instead.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        return false;
    }
    f = std::fopen(path.c_str(), "a");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void setLogToStderr(bool on) { toStderr = on; }
void setLogWriter(void (*write)(std::string_view)) { writer = write; }

LogCapture::LogCapture() { captures().push_back(this); }
LogCapture::~LogCapture() {
    auto& c = captures();
    // Captures are registered by address, so one must leave the list before it dies.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
// Matches whole lines, not parts of them.
bool LogCapture::contains(std::string_view line) const { return count(line) > 0; }
int LogCapture::count(std::string_view line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace tr
