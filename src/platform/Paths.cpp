#include "platform/Paths.h"

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#ifndef __wasi__
#include <pwd.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace tr {
namespace {

constexpr const char* kAppFolder = "tamble-reversi";

std::string homeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
#ifndef __wasi__
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
#endif
    return ".";
}

// An XDG base folder counts only when it is set and absolute.
std::string xdgDir(const char* var, const char* fallbackUnderHome) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return joinPath(v, kAppFolder);
    return joinPath(joinPath(homeDir(), fallbackUnderHome), kAppFolder);
}

std::string errnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::function<int(const std::string&)>& writeFault() {
    static std::function<int(const std::string&)> f;
    return f;
}

// Opens a new file named prefix + six letters or digits that did not exist before
// (mkostemp's names, made here as the browser's C library lacks it); -1 on failure.
int createUnique(const std::string& prefix, std::string& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng(std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i) name += kChars[rng() % (sizeof kChars - 1)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string defaultDataDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }
std::string defaultCacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

#ifndef TR_INSTALL_RESOURCES
#define TR_INSTALL_RESOURCES "../share/tamble-reversi"
#endif

std::string appResourceDir(const std::string& programDir) {
    auto complete = [](const std::string& dir) {
        return fileExists(joinPath(dir, "assets")) && fileExists(joinPath(joinPath(dir, "config"), "app.json"));
    };
    if (complete(programDir)) return programDir;
    std::string installed = joinPath(programDir, TR_INSTALL_RESOURCES);
    if (complete(installed)) return installed;
    return programDir;
}

std::string joinPath(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out = dir;
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

bool makeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(dir);
    if (parent != dir && parent != "." && parent != "/") {
        if (!makeDirs(parent)) return false;
    }
    if (::mkdir(dir.c_str(), 0755) == 0) return true;
    // Someone else may have made it in the meantime.
    return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    return errno == ENOENT;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> readFile(const std::string& path, std::string* error, std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = errnoText("cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    auto tooLarge = [&] {
        if (error) *error = path + " is larger than " + sizeText(maxBytes);
        ::close(fd);
        return std::nullopt;
    };
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoText("cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The size said nothing (a file growing while read, or one of the kernel's).
        if (out.size() + static_cast<size_t>(n) > maxBytes) return tooLarge();
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kKB = 1024, kMB = 1024 * 1024;
    if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
    if (bytes >= kKB && bytes % kKB == 0) return std::to_string(bytes / kKB) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::optional<std::string> resolveLinks(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        target.resize(static_cast<size_t>(n));
        at = !target.empty() && target[0] == '/' ? target : joinPath(parentOf(at), target);
    }
    return std::nullopt;
}

bool writeFileAtomic(const std::string& linkOrPath, std::string_view bytes, std::string* error, int* errorCode) {
    // A player's link (a preference file kept in another folder) is written through, so
    // the file it names is replaced and the link stays. One that names a missing folder
    // cannot be written through and is replaced itself.
    std::string path = linkOrPath;
    if (auto target = resolveLinks(linkOrPath); target && *target != linkOrPath) {
        struct stat st {};
        if (::stat(parentOf(*target).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path = *target;
    }
    // A name of its own for every write: two writers (or a stale leftover of any type)
    // never truncate, follow or move away each other's half-written file.
    std::string tmp;
    int fd = createUnique(path + ".tmp-", tmp);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create", path + ".tmp-XXXXXX");
        if (errorCode) *errorCode = errno;
        return false;
    }
    auto fail = [&](const char* what, const std::string& which) {
        if (error) *error = errnoText(what, which);
        if (errorCode) *errorCode = errno;
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    };
    if (const auto& fault = writeFault(); fault) {
        if (int e = fault(path); e != 0) {
            errno = e;
            return fail("cannot write", tmp);
        }
    }
#ifndef __wasi__  // no file modes there
    // The file was made private; the data folder decides who else may read it.
    if (::fchmod(fd, 0644) != 0) return fail("cannot set the mode of", tmp);
#endif
    if (!writeAll(fd, bytes)) return fail("cannot write", tmp);
    if (::fsync(fd) != 0) return fail("cannot flush", tmp);
    // Whole on the disk, or not put in place: a file system that took fewer bytes than it
    // was given without saying so must not replace a good file with a short one.
    struct stat written {};
    if (::fstat(fd, &written) != 0) return fail("cannot check", tmp);
    if (static_cast<std::uint64_t>(written.st_size) != bytes.size()) {
        errno = ENOSPC;
        return fail("short write of", tmp);
    }
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail("cannot close", tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot replace", path);
    // The rename is durable only once the folder entry is on the disk. A folder that
    // cannot be opened for syncing does not undo the write itself.
    int dfd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::vector<std::string> removeStaleTemporaries(const std::string& path) {
    std::vector<std::string> cleared;
    const std::string dir = parentOf(path);
    const std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const std::string fixed = base + ".tmp", unique = base + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return cleared;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == fixed || (name.size() == unique.size() + 6 && name.compare(0, unique.size(), unique) == 0))
            names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        std::string full = joinPath(dir, name);
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (::unlink(full.c_str()) == 0) cleared.push_back(full);
            continue;
        }
        // A folder may hold something of the player's: an empty one goes, a full one is
        // moved aside under a name no write uses.
        if (::rmdir(full.c_str()) == 0) {
            cleared.push_back(full);
            continue;
        }
        std::string aside = full + ".aside-" + std::to_string(std::time(nullptr));
        if (::rename(full.c_str(), aside.c_str()) == 0) cleared.push_back(full + " (moved to " + aside + ")");
    }
    return cleared;
}

int folderWriteError(const std::string& dir) {
    if (const auto& fault = writeFault(); fault)
        if (int e = fault(joinPath(dir, ".write-probe")); e != 0) return e;
    // Named as a temporary file of ".write-probe", so one a kill left is cleared here.
    const std::string probe = joinPath(dir, ".write-probe");
    removeStaleTemporaries(probe);
    std::string name;
    int fd = createUnique(probe + ".tmp-", name);
    if (fd < 0) return errno ? errno : EIO;
    // A full disk often still takes an empty file: the probe needs blocks too.
    static const std::string kBlock(4096, '\0');
    int e = writeAll(fd, kBlock) ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && e == 0) e = errno;
    ::unlink(name.c_str());
    return e;
}

void setWriteFaultForTests(std::function<int(const std::string& path)> fault) { writeFault() = std::move(fault); }

}  // namespace tr
