/*
 * Each logged line goes, under one lock, to stderr or the installed writer, to the log file and to
 * the registered captures. A line that arrives while stderr is off and no file is open waits in
 * memory until setLogFile opens one. The file's size is counted here as lines are written, and a
 * line that would pass the limit makes the files rotate first.
 */
#include "platform/Log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace tr {
namespace {
// Lines come from the main thread and from the built-in service's start on its own. The
// browser build has one thread and no mutex.
#ifdef __wasi__
struct LogMutex {
    void lock() {}
    void unlock() {}
};
#else
using LogMutex = std::recursive_mutex;
#endif
// The writer and onLine run with this lock held; as the mutex is recursive, a call back into the
// log on the same thread does not deadlock.
LogMutex& logMutex() {
    static LogMutex m;
    return m;
}
bool toStderr = true;
void (*writer)(std::string_view) = nullptr;
struct LogFile {
    std::FILE* f = nullptr;
    std::string path;
    std::size_t size = 0;
    std::size_t maxBytes = kDefaultLogMaxBytes;
};
LogFile& logFile() {
    static LogFile lf;
    return lf;
}
// What was logged while it went nowhere yet (stderr off, no file yet): the file gets it
// when it opens. Bounded, the oldest lines go.
std::deque<std::string>& held() {
    static std::deque<std::string> h;
    return h;
}
constexpr std::size_t kHeldLines = 500;
constexpr int kKeptFiles = 3;
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> c;
    return c;
}

// Needs an open file. Renaming starts at the oldest, so each name is free before the next file
// takes it. If reopening fails, lf.f stays null, hence the second check in toFile.
void rotate(LogFile& lf) {
    std::fclose(lf.f);
    lf.f = nullptr;
    // FILE.3 goes, FILE.2 -> FILE.3, FILE.1 -> FILE.2, FILE -> FILE.1.
    for (int i = kKeptFiles - 1; i >= 1; --i)
        std::rename((lf.path + "." + std::to_string(i)).c_str(), (lf.path + "." + std::to_string(i + 1)).c_str());
    std::rename(lf.path.c_str(), (lf.path + ".1").c_str());
    lf.f = std::fopen(lf.path.c_str(), "a");
    lf.size = 0;
}

void toFile(std::string_view line) {
    LogFile& lf = logFile();
    if (!lf.f) return;
    // The 1 is the newline: with a limit of 100 and size 90, a 9-byte line still fits and a
    // 10-byte one rotates. An empty file takes a line of any length.
    if (lf.maxBytes > 0 && lf.size > 0 && lf.size + line.size() + 1 > lf.maxBytes) rotate(lf);
    if (!lf.f) return;
    std::fwrite(line.data(), 1, line.size(), lf.f);
    std::fputc('\n', lf.f);
    std::fflush(lf.f);
    lf.size += line.size() + 1;
}

void toStderrNow(std::string_view line) {
    if (writer) {
        writer(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
}

void write(std::string_view line, bool forUser) {
    std::lock_guard lock(logMutex());
    if (toStderr || forUser) toStderrNow(line);
    if (logFile().f) {
        toFile(line);
    } else if (!toStderr) {
        // With stderr on, the line is not kept, so a file opened later lacks it.
        auto& h = held();
        h.emplace_back(line);
        if (h.size() > kHeldLines) h.pop_front();
    }
    for (auto* c : captures()) {
        c->lines.emplace_back(line);
        // The reference points into `lines` and is good only until that vector changes.
        if (c->onLine) c->onLine(c->lines.back());
    }
}
}  // namespace

void logLine(std::string_view line) { write(line, false); }
void logForUser(std::string_view line) { write(line, true); }

bool setLogFile(const std::string& path, std::string* error) {
    std::lock_guard lock(logMutex());
    LogFile& lf = logFile();
    // The old file is closed before the new path is tried, so a failure leaves no file open.
    if (lf.f) std::fclose(lf.f);
    lf.f = nullptr;
    lf.path = path;
    lf.size = 0;
    if (path.empty()) return true;
    // A folder would open for reading and then take no line; say so instead.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        return false;
    }
    lf.f = std::fopen(path.c_str(), "a");
    if (!lf.f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Appending continues an existing file, so its earlier bytes count towards the limit.
    if (::fstat(fileno(lf.f), &st) == 0) lf.size = static_cast<std::size_t>(st.st_size);
    // Through toFile rather than write, so stderr and captures don't get these lines twice.
    for (const std::string& line : held()) toFile(line);
    held().clear();
    return true;
}

void setLogMaxBytes(std::size_t bytes) {
    std::lock_guard lock(logMutex());
    logFile().maxBytes = bytes;
}

void setLogToStderr(bool on) {
    std::lock_guard lock(logMutex());
    toStderr = on;
}
void setLogWriter(void (*write)(std::string_view)) {
    std::lock_guard lock(logMutex());
    writer = write;
}

LogCapture::LogCapture() {
    std::lock_guard lock(logMutex());
    captures().push_back(this);
}
LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    auto& c = captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
bool LogCapture::contains(std::string_view line) const { return count(line) > 0; }
// Matches whole lines, not parts of them.
int LogCapture::count(std::string_view line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace tr
