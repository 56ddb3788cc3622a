// The pad watcher sleeps on device files and wakes the loop when one has input, once per
// burst, and says when a pad's file cannot be watched. A named pipe stands in for a pad.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Paths.h"
#include "platform/sdl/PadWatcher.h"
#include "support/AppHarness.h"

namespace tr {
namespace {

TEST(PadWatcher, WakesOnInputFromAWatchedFileAndRefusesOneItCannotOpen) {
    test::TempAssets dir;
    const std::string pad = joinPath(dir.dir(), "event7");
    ASSERT_EQ(mkfifo(pad.c_str(), 0600), 0);
    std::atomic<int> wakes{0};
    PadWatcher watcher([&] { ++wakes; });
    EXPECT_FALSE(watcher.watch({pad, joinPath(dir.dir(), "missing")})) << "a file that cannot be opened is no watch";
    ASSERT_TRUE(watcher.watch({pad}));
    // The watcher's thread opens its end; a writer can open once it has.
    int writer = -1;
    for (int i = 0; i < 200 && writer < 0; ++i) {
        writer = open(pad.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(writer, 0);
    auto waitFor = [&](int n) {
        for (int i = 0; i < 200 && wakes < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return wakes.load();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(wakes, 0) << "nothing to say, no wake";
    ASSERT_EQ(write(writer, "abcdefgh", 8), 8);
    EXPECT_EQ(waitFor(1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(wakes, 1) << "its input is read up, so one burst wakes once";
    ASSERT_EQ(write(writer, "x", 1), 1);
    EXPECT_EQ(waitFor(2), 2);
    close(writer);
}

}  // namespace
}  // namespace tr
