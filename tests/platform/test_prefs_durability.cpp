#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace tr {
namespace {

// Enough bytes that one save takes several write calls' worth of disk blocks.
std::string padding(int gen) { return std::string(20000, static_cast<char>('a' + gen % 26)); }

// Keeps saving ever newer generations until killed.
[[noreturn]] void writeGenerationsForever(const std::string& dir) {
    setLogToStderr(false);
    PrefStore p(dir);
    int gen = p.getInt("gen");
    for (;;) {
        ++gen;
        p.setInt("gen", gen);
        p.setInt("twice", gen * 2);
        p.setFloat("half", static_cast<float>(gen) * 0.5f);
        p.setString("name", "v" + std::to_string(gen));
        p.setString("pad", padding(gen));
        p.save();
    }
}

TEST(PrefStoreDurability, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    const test::TempDir tmp("tr-prefs-kill-");
    const std::string& dir = tmp.str();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 4000);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int kills = 0, lastGen = 0;
    while (kills < 200 && std::chrono::steady_clock::now() < deadline) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) writeGenerationsForever(dir);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++kills;

        LogCapture log;
        PrefStore p(dir);
        ASSERT_TRUE(log.lines.empty()) << "after kill " << kills << ": " << log.lines[0];
        for (auto& e : fs::directory_iterator(dir)) {
            auto name = e.path().filename().string();
            ASSERT_TRUE(name == "prefs.json" || name == "prefs.json.tmp") << name;
        }
        int gen = p.getInt("gen");
        ASSERT_GE(gen, lastGen) << "after kill " << kills;
        if (gen > 0) {
            // Every key comes from the same save.
            ASSERT_EQ(p.getInt("twice"), gen * 2);
            ASSERT_EQ(p.getFloat("half"), static_cast<float>(gen) * 0.5f);
            ASSERT_EQ(p.getString("name"), "v" + std::to_string(gen));
            ASSERT_EQ(p.getString("pad"), padding(gen));
        }
        lastGen = gen;
    }
    EXPECT_GE(kills, 50);
    EXPECT_GT(lastGen, 0) << "no save ever finished";
}

}  // namespace
}  // namespace tr
