#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace tr {
namespace {
bool toStderr = true;
std::ofstream& logFile() {
    static std::ofstream f;
    return f;
}
std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> c;
    return c;
}
}  // namespace

void logLine(std::string_view line) {
    if (toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    auto& f = logFile();
    if (f.is_open()) {
        f << line << '\n';
        f.flush();
    }
    for (auto* c : captures()) c->lines.emplace_back(line);
}

void setLogFile(const std::string& path) {
    auto& f = logFile();
    if (f.is_open()) f.close();
    if (!path.empty()) f.open(path, std::ios::app);
}

void setLogToStderr(bool on) { toStderr = on; }

LogCapture::LogCapture() { captures().push_back(this); }
LogCapture::~LogCapture() {
    auto& c = captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}
bool LogCapture::contains(std::string_view line) const { return count(line) > 0; }
int LogCapture::count(std::string_view line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace tr
