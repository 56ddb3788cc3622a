// The request log: one line per record, from many threads. Lines to a file or a
// stream are handed to one writer thread of the log's own, so a request never
// waits on the disk or on another request's line; the writer writes what has
// gathered in one go.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace halvern {

class RequestLog {
public:
    // Lines go to out, from the writer thread.
    explicit RequestLog(std::ostream& out);
    // Each line goes to sink at once, in the calling thread, one call at a time.
    explicit RequestLog(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
    // Appends to the file at path; when it reaches maxBytes it becomes path.1
    // (path.1 becomes path.2, and so on up to keep files) and a new one starts.
    RequestLog(const std::string& path, size_t maxBytes, int keep = 3);
    // Writes what is still queued.
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool ok() const { return fd_ >= 0 || sink_ || out_; }
    // Queues a line (a file or a stream) or hands it to the sink. A line that cannot
    // be written (a full disk), or is dropped because the writer is far behind, is said
    // once on stderr, and again once lines are written after all.
    void write(std::string line);
    // Returns once every line written before the call is out.
    void flush();

    // Lines queued at most while the writer is behind; past it, lines are dropped
    // rather than memory grown without end.
    static constexpr size_t kMaxQueuedBytes = 16u * 1024 * 1024;

private:
    void writerLoop();
    // In the writer thread: the lines of batch, each ending in '\n'.
    void writeOut(const std::string& batch);
    void writeFile(std::string_view bytes);
    void rotate();
    void noteWrite(bool written, int err);
    void noteDropped(size_t lines);

    std::function<void(const std::string&)> sink_;
    std::mutex sinkMutex_;
    std::ostream* out_ = nullptr;
    std::string path_;
    size_t maxBytes_ = 0;
    int keep_ = 0;
    int fd_ = -1;
    // The writer's own: the file's size, whether writing fails, whether lines were dropped.
    size_t size_ = 0;
    bool failing_ = false;
    bool dropping_ = false;

    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::condition_variable written_;
    std::string pending_;  // whole lines, each with its '\n'
    std::string writing_;  // the batch being written; its buffer is reused
    uint64_t queuedLines_ = 0;
    uint64_t writtenLines_ = 0;
    size_t droppedLines_ = 0;
    bool writerWaiting_ = false;
    int flushing_ = 0;  // callers of flush() waiting: the writer does not gather
    bool quit_ = false;
    std::thread writer_;  // started by the first line
};

// Printable ASCII but space and backslash, at most maxLen bytes; anything else as
// \xHH. An empty value is "-".
std::string logField(std::string_view s, size_t maxLen = 200);

}  // namespace halvern
