// The shared random draw: one sequence per seed whatever standard library the build uses
// (the browser build checks the same numbers), and every value of a range reachable.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "platform/Random.h"

namespace tr {
namespace {

std::vector<int> draws(std::uint64_t seed, int n, int a, int b) {
    seedRandom(seed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(randomRange(a, b));
    return out;
}

TEST(RandomTest, OneSeedGivesTheSameNumbersOnEveryBuild) {
    EXPECT_EQ(draws(1, 8, 0, 64), (std::vector<int>{5, 42, 20, 39, 51, 34, 38, 29}));
    EXPECT_EQ(draws(2026, 4, -1000000000, 2000000000),
              (std::vector<int>{52185109, 1658359512, 1874227418, -907228414}));
    EXPECT_EQ(draws(1, 8, 0, 64), draws(1, 8, 0, 64));
}

TEST(RandomTest, StaysInItsRangeAndReachesEveryValue) {
    struct Case { int a, b; };
    for (Case c : {Case{0, 1}, Case{0, 2}, Case{3, 10}, Case{-5, 5}, Case{0, 36}}) {
        std::set<int> seen;
        seedRandom(7);
        for (int i = 0; i < 2000; ++i) {
            int v = randomRange(c.a, c.b);
            ASSERT_GE(v, c.a);
            ASSERT_LT(v, c.b);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.b - c.a) << c.a << ".." << c.b;
    }
    for (int i = 0; i < 100; ++i) {
        int v = randomRange(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
    }
}

TEST(RandomTest, AnEmptyRangeGivesItsStart) {
    EXPECT_EQ(randomRange(4, 4), 4);
    EXPECT_EQ(randomRange(9, 2), 9);
}

}  // namespace
}  // namespace tr
