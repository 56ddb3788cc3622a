#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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
#include "support/LongRuns.h"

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

    const int want = test::rounds(30, 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(test::longTests() ? 900 : 30);
    int kills = 0, lastGen = 0;
    while (kills < want && std::chrono::steady_clock::now() < deadline) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) writeGenerationsForever(dir);
        // Every fourth copy lives long enough to finish saves even in a slow (sanitizer)
        // build; the others die at any moment of their first writes.
        std::this_thread::sleep_for(std::chrono::microseconds(kills % 4 == 3 ? 40000 : delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++kills;

        LogCapture log;
        PrefStore p(dir);
        // At most the temporary file of the cut write is left, and loading clears it.
        for (const std::string& line : log.lines)
            ASSERT_EQ(line.rfind("prefs: cleared ", 0), 0u) << "after kill " << kills << ": " << line;
        for (auto& e : fs::directory_iterator(dir)) ASSERT_EQ(e.path().filename(), "prefs.json");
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
    EXPECT_GE(kills, want / 2);
    EXPECT_GT(lastGen, 0) << "no save ever finished";
    // Any broken store or rollback has failed the test above, so the figure is 0 of kills.
    if (test::longTests())
        std::printf("prefs writer: %d kills, 0 broken stores, 0 rollbacks, generation %d reached\n", kills, lastGen);
}

}  // namespace
}  // namespace tr
