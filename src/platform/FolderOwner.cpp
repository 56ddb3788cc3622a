/*
 * Takes a non-blocking exclusive flock on a descriptor of the data folder and keeps that
 * descriptor in fd_, so ownership lasts until the destructor closes it. A failed try closes its
 * descriptor at once and leaves fd_ at -1.
 */
#include "platform/FolderOwner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tr {

FolderLock::FolderLock(std::string dir) : dir_(std::move(dir)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

bool FolderLock::acquire(std::string& why) {
    // Opening the folder again would give a separate open file description, whose flock would
    // conflict with the one this object already holds.
    if (fd_ >= 0) return true;
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open the data folder " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            busy_ = true;
            why = folderInUseMessage(dir_);
        } else {
            // A file system without locks (some network mounts) cannot tell; playing on is
            // better than refusing to start on it.
            if (errno == ENOLCK || errno == ENOSYS || errno == EOPNOTSUPP) {
                // The descriptor is kept although it carries no lock, so later calls return true
                // at once.
                fd_ = fd;
                return true;
            }
            why = "cannot lock the data folder " + dir_ + ": " + std::strerror(errno);
        }
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

std::string folderInUseMessage(const std::string& dir) {
    return "another copy of the game is already running on the data folder " + dir +
           "; close it first (or give this one its own --data-dir)\n"
           "ゲームはすでに起動しています。先に起動したほうを閉じてください。";
}

}  // namespace tr
