#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

std::optional<std::string> readFile(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    // One fixed temporary name per file: a write cut off by a kill leaves at most one
    // stray temporary file, which the next write replaces.
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error) *error = errnoText("cannot create", tmp);
        return false;
    }
    if (!writeAll(fd, bytes)) {
        if (error) *error = errnoText("cannot write", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::fsync(fd) != 0) {
        if (error) *error = errnoText("cannot flush", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        if (error) *error = errnoText("cannot close", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = errnoText("cannot replace", path);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename is durable only once the folder entry is on the disk. A folder that
    // cannot be opened for syncing does not undo the write itself.
    int dfd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace tr
