#include "RequestLog.h"

#include "TextRules.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <utility>

namespace halvern {

namespace {
// A batch buffer larger than this after a burst is given back rather than kept.
constexpr size_t kKeptBufferBytes = 1024 * 1024;
// Woken by a first line, the writer lets the lines of this long gather before it
// writes, unless this much is there already: under load it then wakes a few hundred
// times a second rather than once a request (a wake costs the request thread a
// system call).
constexpr auto kGatherTime = std::chrono::milliseconds(2);
constexpr size_t kGatherBytes = 64 * 1024;
}  // namespace

std::string logField(std::string_view s, size_t maxLen) {
    if (s.empty()) return "-";
    std::string out;
    out.reserve(std::min(s.size(), maxLen) + 3);
    // Spaces as \x20 too: a field of the access line never holds one.
    for (size_t i = 0; i < s.size() && i < maxLen; ++i) appendLogByte(out, static_cast<unsigned char>(s[i]), false);
    if (s.size() > maxLen) out += "...";
    return out;
}

RequestLog::RequestLog(std::ostream& out) : out_(&out) {}

RequestLog::RequestLog(const std::string& path, size_t maxBytes, int keep)
    : path_(path), maxBytes_(maxBytes), keep_(keep) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
    // Only a file is rotated: renaming /dev/null or a pipe would take it from everyone.
    if (fd_ >= 0 && !S_ISREG(st.st_mode)) maxBytes_ = 0;
}

RequestLog::~RequestLog() {
    {
        std::lock_guard lock(queueMutex_);
        quit_ = true;
    }
    queued_.notify_one();
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

void RequestLog::write(std::string line) {
    if (sink_) {
        std::lock_guard lock(sinkMutex_);
        sink_(line);
        return;
    }
    if (fd_ < 0 && !out_) return;
    bool wake = false;
    {
        std::lock_guard lock(queueMutex_);
        if (pending_.size() + line.size() + 1 > kMaxQueuedBytes) {
            ++droppedLines_;
            return;
        }
        if (!writer_.joinable()) {
            // The process's signals (SIGTERM) are for the thread that waits for them.
            sigset_t all, before;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &before);
            writer_ = std::thread([this] { writerLoop(); });
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
        pending_ += line;
        pending_ += '\n';
        ++queuedLines_;
        // One wake for the first line; the writer gathers the others.
        wake = std::exchange(writerWaiting_, false);
    }
    // A writer at work takes this line with its next batch, unasked.
    if (wake) queued_.notify_one();
}

void RequestLog::flush() {
    if (sink_) return;
    std::unique_lock lock(queueMutex_);
    const uint64_t wanted = queuedLines_;
    ++flushing_;
    queued_.notify_one();
    written_.wait(lock, [&] { return writtenLines_ >= wanted; });
    --flushing_;
}

void RequestLog::writerLoop() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        if (pending_.empty()) {
            if (quit_) return;
            writerWaiting_ = true;
            queued_.wait(lock, [&] { return !pending_.empty() || quit_; });
            writerWaiting_ = false;
            queued_.wait_for(lock, kGatherTime,
                             [&] { return quit_ || flushing_ > 0 || pending_.size() >= kGatherBytes; });
            continue;
        }
        writing_.clear();
        writing_.swap(pending_);
        const uint64_t upTo = queuedLines_;
        const size_t dropped = std::exchange(droppedLines_, 0);
        lock.unlock();
        noteDropped(dropped);
        writeOut(writing_);
        if (writing_.capacity() > kKeptBufferBytes) std::string().swap(writing_);
        lock.lock();
        writtenLines_ = upTo;
        written_.notify_all();
    }
}

void RequestLog::writeOut(const std::string& batch) {
    if (out_) {
        out_->write(batch.data(), static_cast<std::streamsize>(batch.size()));
        out_->flush();
        return;
    }
    if (maxBytes_ == 0) return writeFile(batch);
    // Whole lines, and rotated after the line that takes the file to its bound.
    const std::string_view all(batch);
    size_t begin = 0;
    while (begin < all.size()) {
        size_t end = begin;
        while (end < all.size()) {
            const size_t newline = all.find('\n', end);
            end = newline == std::string_view::npos ? all.size() : newline + 1;
            if (size_ + (end - begin) >= maxBytes_) break;
        }
        writeFile(all.substr(begin, end - begin));
        if (size_ >= maxBytes_) rotate();
        begin = end;
    }
}

void RequestLog::writeFile(std::string_view bytes) {
    if (fd_ < 0) return;
    // One write per batch of whole lines with O_APPEND: lines from two processes never interleave.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    const int err = errno;
    if (n > 0) size_ += static_cast<size_t>(n);
    noteWrite(n == static_cast<ssize_t>(bytes.size()), n < 0 ? err : ENOSPC);
}

void RequestLog::rotate() {
    ::close(fd_);
    for (int i = keep_ - 1; i >= 1; --i)
        std::rename((path_ + "." + std::to_string(i)).c_str(), (path_ + "." + std::to_string(i + 1)).c_str());
    if (keep_ >= 1)
        std::rename(path_.c_str(), (path_ + ".1").c_str());
    else
        ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    size_ = 0;
}

void RequestLog::noteWrite(bool written, int err) {
    if (written == !failing_) return;
    failing_ = !written;
    if (failing_)
        std::cerr << "serve: cannot write the request log " << path_ << ": " << std::strerror(err)
                  << " (lines are lost until it can be written again)" << std::endl;
    else
        std::cerr << "serve: the request log " << path_ << " is written again" << std::endl;
}

void RequestLog::noteDropped(size_t lines) {
    if ((lines > 0) == dropping_) return;
    dropping_ = lines > 0;
    const std::string name = out_ ? std::string("on stderr") : path_;
    if (dropping_)
        std::cerr << "serve: the request log " << name << " cannot keep up: lines are lost until it does"
                  << std::endl;
    else
        std::cerr << "serve: the request log " << name << " keeps up again" << std::endl;
}

}  // namespace halvern
