// One copy of the game owns a data folder at a time: two copies writing one store lose
// each other's progress, so the second one says so and stops.
//
// The seam is an interface so every build brings its own rule: the desktop locks the
// folder itself (FolderLock below); the browser build, where tabs share one storage, holds
// a Web Lock taken before the game starts (or answers through a BroadcastChannel) and
// reports the answer through the same acquire().
#pragma once

#include <string>

namespace tr {

class FolderOwner {
public:
    virtual ~FolderOwner() = default;
    // True when this copy owns the folder from now until it is destroyed; false with a
    // reason for the player when another copy has it (or ownership cannot be checked).
    virtual bool acquire(std::string& why) = 0;
    // After a failed acquire(): another copy holds the folder (rather than an error).
    virtual bool heldByAnother() const { return false; }
};

// Ownership that this program does not check itself: for a build whose host keeps the rule
// before the game starts (the browser page, where one tab at a time may boot the game).
class HostKeptOwner : public FolderOwner {
public:
    bool acquire(std::string&) override { return true; }
};

// An advisory lock (flock) on the folder itself: nothing is written, and the lock goes
// with the process however it ends, so a killed copy never leaves the folder locked.
class FolderLock : public FolderOwner {
public:
    explicit FolderLock(std::string dir);
    ~FolderLock() override;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool acquire(std::string& why) override;
    bool heldByAnother() const override { return busy_; }

private:
    std::string dir_;
    int fd_ = -1;
    bool busy_ = false;
};

// The message a second copy shows, in English and Japanese.
std::string folderInUseMessage(const std::string& dir);

}  // namespace tr
