#include "platform/sdl/FocusHandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "platform/Log.h"

namespace tr {

namespace {

constexpr char kRequest[] = "front\n";
constexpr char kAnswer[] = "ok\n";
// How long the owner waits for a client's word; the client waits longer for the answer,
// as the owner may be busy with one that says nothing.
constexpr int kReadMs = 1000;
constexpr int kAnswerMs = 2500;

// The abstract address of `name`; its length, 0 when there is none.
socklen_t addressOf(const std::string& name, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof addr.sun_path) return 0;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Any user may connect to an abstract socket (or squat its name): talk only to our own.
bool peerIsOurUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Up to a newline or `max` bytes, waiting at most `ms` in all.
std::string readLine(int fd, size_t max, int ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::string got;
    while (got.size() < max) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char ch;
        if (::read(fd, &ch, 1) != 1) break;
        got += ch;
        if (ch == '\n') break;
    }
    return got;
}

bool sendAll(int fd, const char* text) {
    const size_t n = std::strlen(text);
    return ::send(fd, text, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

}  // namespace

std::string focusSocketName(const std::string& dataDir) {
    struct stat st {};
    if (::stat(dataDir.c_str(), &st) != 0) return "";
    return "tamble-reversi-focus/" + std::to_string(::getuid()) + "/" + std::to_string(st.st_dev) + ":" +
           std::to_string(st.st_ino);
}

FocusListener::FocusListener(const std::string& dataDir, std::function<void()> wake) : wake_(std::move(wake)) {
    sockaddr_un addr;
    const socklen_t len = addressOf(focusSocketName(dataDir), addr);
    if (len == 0) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
        logLine(std::string("a second copy cannot hand focus to this one: ") + std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    fd_ = fd;
    thread_ = std::thread([this] { serve(); });
}

FocusListener::~FocusListener() {
    if (fd_ < 0) return;
    const char bye = 0;
    if (::write(stop_[1], &bye, 1) != 1) ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
}

void FocusListener::serve() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // One fixed word from our own user; anything else is dropped unanswered.
        if (peerIsOurUser(c) && readLine(c, sizeof kRequest - 1, kReadMs) == kRequest) {
            requested_ = true;
            if (wake_) wake_();
            sendAll(c, kAnswer);
        }
        ::close(c);
    }
}

bool askOwnerToComeForward(const std::string& dataDir) {
    sockaddr_un addr;
    const socklen_t len = addressOf(focusSocketName(dataDir), addr);
    if (len == 0) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peerIsOurUser(fd) &&
                          sendAll(fd, kRequest) && readLine(fd, sizeof kAnswer - 1, kAnswerMs) == kAnswer;
    ::close(fd);
    return answered;
}

}  // namespace tr
