// Many whole games, headless, at every strength, with random taps (legal and not, single
// and in bursts). After every scan the counts match the board; every game ends, once.
#include "game/GameFixture.h"

namespace tr::test {
namespace {

// True in the states that follow a scan directly: the player to move, the computer
// thinking, a pass notice or the game over. No stone has changed since that scan.
bool rightAfterAScan(GameWorld& g) {
    GmMng* gm = g.gm();
    if (gm->InfoBoard->activeSelf()) return true;
    if (g.routineLive("EnemyAI2")) return true;
    return GmMng::turn && !gm->moveTaken && !g.tappable().empty();
}

TEST(GameSoak, ManyWholeGames) {
    GameWorld g(777);
    g.boot();
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
    auto next = [&](int n) {
        rng ^= rng << 13, rng ^= rng >> 7, rng ^= rng << 17;
        return static_cast<int>(rng % static_cast<std::uint64_t>(n));
    };
    for (int game = 0; game < 30; ++game) {
        const int lv = game % 3;
        g.prefs.setInt("setStageLv", lv);
        GmMng* gm = g.startGame(game % 16);
        ASSERT_EQ(gm->Lv, lv);
        int checks = 0;
        double started = g.world->time();
        while (g.resultScreens() == 0) {
            ASSERT_LT(g.world->time() - started, 600.0) << "game " << game << " never ended";
            if (GmMng::turn && next(4) == 0) {
                int taps = next(3) == 0 ? 2 + next(4) : 1;
                for (int i = 0; i < taps; ++i) g.queueTapOn(gm->Boxes[next(64)].get());
            }
            g.world->frame();
            ASSERT_LE(GmMng::score[0] + GmMng::score[1], 64);
            if (rightAfterAScan(g)) {
                ++checks;
                ASSERT_EQ(GmMng::score, g.countStones()) << "game " << game << ": " << g.board();
            }
        }
        EXPECT_GT(checks, 0);
        EXPECT_TRUE(gm->gameOver);
        std::array<int, kCellCount> mine{};
        for (int n = 0; n < 64; ++n) mine[n] = g.cell(n)->Stone == 1;
        EXPECT_EQ(GmMng::recOpenBox, mine);
        g.run(3.0);
        EXPECT_EQ(g.resultScreens(), 1) << "game " << game;

        g.world->destroy(&gm->object());
        for (auto& r : g.world->roots())
            if (r->name() == "ResultScene") g.world->destroy(r.get());
        g.world->frame();
    }
    EXPECT_EQ(g.shots.taken.size(), 30u);
}

}  // namespace
}  // namespace tr::test
