/*
 * A thread sleeps in poll() on a control pipe, an inotify descriptor and the pads' device files,
 * and calls the wake function when a pad or the hotplug watch stirs. Other threads only change the
 * path list or the stop flag under the mutex and then write a byte to the pipe; the thread itself
 * opens and closes the device files.
 */
#include "platform/sdl/PadWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace tr {

PadWatcher::PadWatcher(std::function<void()> wake) : wake_(std::move(wake)) {
    if (pipe2(control_, O_CLOEXEC | O_NONBLOCK) != 0) control_[0] = control_[1] = -1;
    hotplug_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // IN_ATTRIB as well, because a new device file may become readable only when its permissions
    // are set after its creation.
    if (hotplug_ >= 0 && inotify_add_watch(hotplug_, "/dev/input", IN_CREATE | IN_ATTRIB) < 0) {
        close(hotplug_);
        hotplug_ = -1;
    }
    // Started last: the thread reads the descriptors without the lock. Without a pipe there is no
    // thread, and watch() returns false.
    if (control_[0] >= 0) thread_ = std::thread([this] { run(); });
}

PadWatcher::~PadWatcher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // The byte's value is never looked at; stop_, set beforehand, tells the thread to end.
    if (control_[1] >= 0) (void)!write(control_[1], "q", 1);
    if (thread_.joinable()) thread_.join();
    // Only after the join, as the thread polls and replaces these until then.
    for (int fd : fds_) close(fd);
    for (int fd : {control_[0], control_[1], hotplug_})
        if (fd >= 0) close(fd);
}

bool PadWatcher::watch(const std::vector<std::string>& paths) {
    bool all = true;
    for (const auto& p : paths) {
        // Each reader of an input device gets its own copy of the events, so reading
        // ours takes nothing from SDL's.
        int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Opened only to learn whether it can be; rebuild() opens it again on the thread.
        if (fd < 0) all = false;
        else close(fd);
    }
    {
        std::lock_guard lock(mutex_);
        paths_ = paths;
    }
    if (control_[1] >= 0) (void)!write(control_[1], "r", 1);
    return all && control_[0] >= 0;
}

int PadWatcher::watching() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(paths_.size());
}

void PadWatcher::rebuild() {
    // Everything is reopened, so a path that failed earlier gets another try.
    for (int fd : fds_) close(fd);
    fds_.clear();
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths = paths_;
    }
    for (const auto& p : paths)
        if (int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) fds_.push_back(fd);
}

void PadWatcher::run() {
    char buf[4096];
    for (;;) {
        std::vector<pollfd> set;
        set.push_back({control_[0], POLLIN, 0});
        if (hotplug_ >= 0) set.push_back({hotplug_, POLLIN, 0});
        for (int fd : fds_) set.push_back({fd, POLLIN, 0});
        if (poll(set.data(), set.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bool rebuildNow = false, input = false;
        if (set[0].revents & POLLIN) {
            // Emptied before the shared state is read: a change made later leaves a new byte for
            // the next pass, and several bytes make one rebuild. The lock ends with this block, as
            // rebuild() takes the same mutex.
            while (read(control_[0], buf, sizeof buf) > 0) {}
            std::lock_guard lock(mutex_);
            if (stop_) return;
            rebuildNow = true;
        }
        for (size_t i = 1; i < set.size(); ++i) {
            if (!set[i].revents) continue;
            // Our copy of the events is only a signal: SDL reads its own.
            while (read(set[i].fd, buf, sizeof buf) > 0) {}
            input = true;
            // A pad that went away: its file reports an error until the set is made again.
            if (set[i].revents & (POLLERR | POLLHUP | POLLNVAL)) rebuildNow = true;
        }
        // A pad that is gone fails to open and leaves the set; kept in, its error would make
        // poll() return at once every time.
        if (rebuildNow) rebuild();
        if (input) wake_();
    }
}

}  // namespace tr
