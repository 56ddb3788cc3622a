// A second window copy on a data folder asks the copy that owns it to come forward: the
// request reaches the owner once, by whatever path the folder is named, and nothing but
// the one word from our own user does anything.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "platform/Log.h"
#include "platform/sdl/FocusHandOver.h"
#include "support/TempDir.h"

namespace tr {
namespace {

// A client connected to the owner's socket, or -1.
int connectRaw(const std::string& dataDir) {
    const std::string name = focusSocketName(dataDir);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr),
                             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// A raw client that sends `bytes` and reports what came back.
std::string sendRaw(const std::string& dataDir, const std::string& bytes) {
    int fd = connectRaw(dataDir);
    std::string answer;
    if (fd >= 0) {
        if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[64];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
        ::close(fd);
    } else {
        answer = "not connected";
    }
    return answer;
}

TEST(FocusHandOver, ASecondCopysRequestReachesTheOwnerOnce) {
    test::TempDir dir("tr-focus-");
    std::atomic<int> wakes{0};
    FocusListener owner(dir.str(), [&] { ++wakes; });
    ASSERT_TRUE(owner.listening());

    EXPECT_TRUE(askOwnerToComeForward(dir.str()));
    EXPECT_EQ(wakes, 1) << "the owner's loop is woken";
    EXPECT_TRUE(owner.takeRequest());
    EXPECT_FALSE(owner.takeRequest()) << "once per request";

    // The folder is the same however it is named.
    std::filesystem::create_symlink(dir.path(), dir.path().string() + "-link");
    EXPECT_TRUE(askOwnerToComeForward(dir.str() + "-link"));
    EXPECT_TRUE(askOwnerToComeForward(dir.str() + "/."));
    std::filesystem::remove(dir.path().string() + "-link");
    EXPECT_TRUE(owner.takeRequest());
    EXPECT_EQ(wakes, 3);

    // Another folder has no owner listening; neither has a missing one.
    test::TempDir other("tr-focus-");
    EXPECT_FALSE(askOwnerToComeForward(other.str()));
    EXPECT_FALSE(askOwnerToComeForward(dir.str() + "/missing"));
    EXPECT_FALSE(owner.takeRequest());
}

TEST(FocusHandOver, OnlyTheOneWordDoesAnything) {
    test::TempDir dir("tr-focus-");
    std::atomic<int> wakes{0};
    FocusListener owner(dir.str(), [&] { ++wakes; });
    ASSERT_TRUE(owner.listening());
    for (const std::string& junk : {std::string(""), std::string("front"), std::string("FRONT\n"),
                                   std::string("../../etc\n"), std::string(4096, 'x'), std::string("fr\0nt\n", 6)}) {
        SCOPED_TRACE(junk.substr(0, 16));
        EXPECT_EQ(sendRaw(dir.str(), junk), "") << "no answer";
    }
    EXPECT_EQ(wakes, 0);
    EXPECT_FALSE(owner.takeRequest());
    EXPECT_EQ(sendRaw(dir.str(), "front\n"), "ok\n");
    EXPECT_TRUE(owner.takeRequest());

    // A client that connects and says nothing holds the owner up for a second at most:
    // a real request behind it is still answered.
    int silent = connectRaw(dir.str());
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(askOwnerToComeForward(dir.str()));
    EXPECT_TRUE(owner.takeRequest());
    ::close(silent);
}

TEST(FocusHandOver, OneListenerPerFolderAndNoneOnceItGoes) {
    test::TempDir dir("tr-focus-");
    {
        FocusListener first(dir.str(), [] {});
        ASSERT_TRUE(first.listening());
        LogCapture log;
        FocusListener second(dir.str(), [] {});
        EXPECT_FALSE(second.listening()) << "the name is the first's";
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(askOwnerToComeForward(dir.str()));
        EXPECT_TRUE(first.takeRequest());
    }
    EXPECT_FALSE(askOwnerToComeForward(dir.str())) << "nothing left behind by a copy that ended";
    FocusListener again(dir.str(), [] {});
    EXPECT_TRUE(again.listening()) << "and the next copy listens again";
}

}  // namespace
}  // namespace tr
