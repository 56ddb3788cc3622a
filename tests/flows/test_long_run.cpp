// A long headless session: many whole games in one process, each shared and followed by a
// tap on the app list, as a player who leaves the game open for days. What the recorders
// keep stays bounded, and the heap does not grow from one game to the next.
//
// The heap is measured in bytes the allocator has handed out and not had back (not RSS,
// not time), so a loaded machine does not change it. What a game leaves is read from the
// lower quartile of the per-game steps: caches that fill up to their bound (a picture at
// a new size, a list growing its capacity) show as single steps of tens of kB in some
// games, a list that grows with every game in every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator has its own count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/Recorders.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/LongRuns.h"
#include "support/PlayGame.h"

namespace tr::test {
namespace {

// Bytes handed out by the allocator and not yet freed.
long long heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

TEST(LongRun, ManyGamesInOneProcessDoNotGrowTheHeap) {
    HealthyService svc;
    AppHarness h({"--service-url", svc.url(), "--site-url", svc.url()});
    h.prefs().setInt("setStageLv", 0);   // the random opponent: games end quickly
    h.prefs().setInt("setSaveMode", 0);  // every game is merged
    // Every stage complete from the start and one stage played over and over, so that
    // each game leaves the same screens with the same pictures behind it.
    std::string all;
    for (int n = 0; n < 64; ++n) all += n ? ",1" : "1";
    for (int stage = 0; stage < 16; ++stage) {
        h.prefs().setString("recOpenPoint" + std::to_string(stage), all);
        h.prefs().setInt("recOpenCnt" + std::to_string(stage), 64);
    }
    h.restart();
    ASSERT_TRUE(h.runUntil([&] { return h.find("StartButton") != nullptr; }, 10));
    ASSERT_TRUE(h.tap("StartButton"));
    h.run(2.6);
    ASSERT_TRUE(h.tap("StartBtn"));

    auto play = [&](int game) {
        ASSERT_TRUE(h.tap("Stage0")) << "game " << game;
        ASSERT_TRUE(playToResult(h)) << "game " << game << " stalled";
        ASSERT_TRUE(h.tap("ShareBtn"));
        h.run(1.0);
        ASSERT_TRUE(h.tap("HalvernBtn"));
        ASSERT_TRUE(h.tap("MenuBtn"));
        h.run(0.5);
        // The harness's capture of the log is the test's, not the program's (whose log
        // goes to stderr or a file): emptied, so that only the program is measured.
        h.log().lines.clear();
    };

    // The first games load what a session keeps for good (pictures, texts, sounds).
    const int warmUp = 8;
    const int measured = rounds(16, 1000);
    for (int game = 0; game < warmUp; ++game) {
        play(game);
        if (HasFatalFailure()) return;
    }
    const long long first = heapInUse();
    std::vector<long long> steps;
    long long last = first, half = first;
    for (int game = warmUp; game < warmUp + measured; ++game) {
        play(game);
        if (HasFatalFailure()) return;
        const long long now = heapInUse();
        steps.push_back(now - last);
        last = now;
        if (game == warmUp + measured / 2) half = now;
    }
    std::vector<long long> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const long long quartile = sorted[sorted.size() / 4], median = sorted[sorted.size() / 2];
    const double mean = static_cast<double>(last - first) / measured;
    const double secondHalf = static_cast<double>(last - half) / (measured - measured / 2 - 1);

    const size_t games = static_cast<size_t>(warmUp + measured);
    EXPECT_LE(h.audio().events.size(), kRecordLimit);
    EXPECT_LE(h.share().shared.size(), kRecordLimit);
    EXPECT_LE(h.opener().opened.size(), kRecordLimit);
    EXPECT_LE(h.audio().voicesHeld(), VoiceTable::kKept + 1) << "the music's loop besides the latest voices";
    EXPECT_EQ(h.share().shared.size(), std::min(games, kRecordLimit)) << "every game was shared";
    // Until they reach their bound, the share and app-list records take a few hundred
    // bytes a game; unbounded, the audio events alone took about 10 kB.
    EXPECT_LT(quartile, 1024) << "heap " << first << " bytes after " << warmUp << " games, " << last << " after "
                              << games;
    if (longTests()) {
        // Over hundreds of games the caches have filled: a list that grows by a few bytes
        // a game in large steps (a vector doubling) shows here, not in the median.
        EXPECT_LT(secondHalf, 1024.0);
        std::printf("long run: %zu games, heap %lld -> %lld bytes: %.0f bytes a game on average, %.0f over the "
                    "second half; a game's step: lower quartile %lld, median %lld\n",
                    games, first, last, mean, secondHalf, quartile, median);
    }
}

}  // namespace
}  // namespace tr::test
