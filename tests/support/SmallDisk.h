// A real full disk or read-only folder for a test, without touching the machine's disks:
// a forked child mounts a small tmpfs over a folder in a mount namespace of its own (as
// root, or in a user namespace of its own where unprivileged ones are allowed) and runs the
// test's body there. Header-only, so the server's tests can use it too.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tr::test {

// The child's exit status when no such mount can be made here: the test skips.
inline constexpr int kNoSmallDisk = 77;

enum class DiskState { Full, ReadOnly };

// Runs body() in a child with `dir` (which must exist) as an empty tmpfs of 256 KB, on
// which prepare() puts what the test needs, then filled to the last block or remounted
// read-only; returns what body() returns, 128 + the signal when it died of one, or
// kNoSmallDisk.
template <class P, class F>
int onSmallDisk(const std::string& dir, DiskState state, P prepare, F body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return kNoSmallDisk;
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0) ::_exit(kNoSmallDisk);
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoSmallDisk);
            auto put = [](const char* file, const std::string& text) {
                int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0) ::close(fd);
                return ok;
            };
            put("/proc/self/setgroups", "deny");
            if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                ::_exit(kNoSmallDisk);
        }
        // Nothing of the mount reaches the machine's own namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNoSmallDisk);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0) ::_exit(kNoSmallDisk);
        prepare();
        if (state == DiskState::Full) {
            int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            static const char block[4096] = {};
            while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
            }
            // The last bytes of the last block too.
            while (fd >= 0 && ::write(fd, block, 1) > 0) {
            }
            if (fd >= 0) ::close(fd);
        } else if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::_exit(kNoSmallDisk);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

template <class F>
int onSmallDisk(const std::string& dir, DiskState state, F body) {
    return onSmallDisk(dir, state, [] {}, body);
}

}  // namespace tr::test
