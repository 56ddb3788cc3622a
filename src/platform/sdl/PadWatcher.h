// Wakes the window's loop when a gamepad has something to say. SDL reads pads only when
// asked: left to itself it asks every millisecond while a pad is open, which keeps a game
// at rest busy. Instead the loop asks once per pass, and this thread sleeps on the pads'
// device files (and on /dev/input for a pad plugged in) until one of them has input.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tr {

class PadWatcher {
public:
    // `wake` is called on the watcher's thread; it must only wake the loop.
    explicit PadWatcher(std::function<void()> wake);
    ~PadWatcher();
    PadWatcher(const PadWatcher&) = delete;
    PadWatcher& operator=(const PadWatcher&) = delete;

    // The device files of the open pads. False for a path that cannot be watched (not a
    // device this process may read): such a pad is read on a timer instead.
    bool watch(const std::vector<std::string>& paths);
    // The files being watched, for tests.
    int watching() const;

private:
    void run();
    void rebuild();

    std::function<void()> wake_;
    int control_[2] = {-1, -1};  // a byte there: the set changed, or stop
    int hotplug_ = -1;           // inotify on /dev/input, where there is one
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<int> fds_;  // the thread's own
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tr
