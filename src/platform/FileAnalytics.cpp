/*
 * Keeps a log of visits and screen views on disk, one JSON object per line. Each public call first
 * lets the base class record the event, then appends a line, opening and closing the file every
 * time. An append that leaves the file over the limit trims it at once. Failures end in a single
 * log line and never reach the caller.
 */
#include "platform/FileAnalytics.h"

#include <cstdio>
#include <ctime>

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace tr {
namespace {

std::string utcTime() { return clockText("%Y-%m-%dT%H:%M:%SZ", true); }

}  // namespace

FileAnalytics::FileAnalytics(std::string dataDir, std::string endpoint, std::size_t maxBytes)
    : dataDir_(std::move(dataDir)),
      path_(joinPath(dataDir_, "analytics.log")),
      endpoint_(std::move(endpoint)),
      maxBytes_(maxBytes) {}

// The flag is not reset, so later failures are silent, though each event still tries to write.
void FileAnalytics::failed(const std::string& what) {
    // Analytics never disturb the game; one line says they are off.
    if (!failureLogged_) logLine("analytics: cannot " + what + " " + path_);
    failureLogged_ = true;
}

void FileAnalytics::append(const std::string& event, const std::string& key1, const std::string& value1,
                           const std::string& key2, const std::string& value2) {
    Json line = {{"time", utcTime()}, {"event", event}};
    if (!key1.empty()) line[key1] = value1;
    if (!key2.empty()) line[key2] = value2;
    // Compact output escapes line breaks inside strings, so one event stays one line, which trim()
    // relies on. Invalid UTF-8 is replaced, where the default handler would throw.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    makeDirs(dataDir_);
    // C stdio: the browser build's C++ library has no file streams.
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) return failed("write");
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    // After a flushed append the position is the end of the file, which gives its size without
    // another call.
    const long size = written ? std::ftell(f) : -1;
    // fclose comes first in the condition so that the file is closed even when the write failed.
    if (std::fclose(f) != 0 || !written) return failed("write");
    if (size > 0 && static_cast<std::size_t>(size) > maxBytes_) trim();
}

void FileAnalytics::trim() {
    auto text = readFile(path_);
    if (!text) return failed("read");
    // Whole lines only: cut after the first line end that leaves no more than half.
    const std::size_t keep = maxBytes_ / 2;
    std::size_t from = text->size() > keep ? text->size() - keep : 0;
    if (from > 0) {
        // Searching from one byte earlier keeps a line that starts exactly at the cut. With a
        // limit of 65536 and 65600 bytes of text, from is 32832 and the search starts at 32831.
        const auto nl = text->find('\n', from - 1);
        // With no line end in the kept half nothing whole is left, and the file becomes empty.
        from = nl == std::string::npos ? text->size() : nl + 1;
    }
    if (!writeFileAtomic(path_, std::string_view(*text).substr(from))) failed("shorten");
}

void FileAnalytics::startVisit(const std::string& appName, const std::string& version) {
    RecordingAnalytics::startVisit(appName, version);
    append("start", "app", appName, "version", version);
}

void FileAnalytics::screenView(const std::string& screen) {
    RecordingAnalytics::screenView(screen);
    append("view", "screen", screen);
}

void FileAnalytics::endVisit() {
    RecordingAnalytics::endVisit();
    append("end");
}

}  // namespace tr
