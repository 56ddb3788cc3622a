// The computer's choice of move by strength.
#include <map>

#include "game/GameFixture.h"

namespace tr::test {
namespace {

const std::vector<std::string> kEmptyBoard(8, "........");

// Runs the computer's move on an empty board with the given candidates; returns the cell
// that received the stone (-1 if none).
int choose(GameWorld& g, int lv, const std::string& list) {
    GmMng* gm = g.gm();
    g.setBoard(kEmptyBoard);
    GmMng::turn = false;
    gm->Lv = lv;
    gm->enemyBox = list;
    gm->startRoutine("EnemyAI2");
    g.run(0.5);
    int chosen = -1;
    for (int n = 0; n < 64; ++n)
        if (g.cell(n)->Stone == 2) {
            EXPECT_EQ(chosen, -1) << "one stone only";
            chosen = n;
        }
    // Drop the move's hand-over (Change ends with its cell's activity) so that cases don't run into each other.
    Object* board = g.gameObj("Board");
    board->setActive(false);
    board->setActive(true);
    return chosen;
}

TEST(Opponent, StrengthTables) {
    struct Case {
        int lv;
        std::string list;
        int expect;
    };
    const Case cases[] = {
        {1, "19,21,37,", 21}, {2, "19,21,37,", 21},        // after the player's first move on 20
        {1, "19,24,", 24},    {2, "19,24,", 19},           // the two tables differ in the middle
        {1, "1,9,56,63,", 56}, {2, "1,9,56,63,", 56},      // corners first, first of 0, 7, 56, 63
        {1, "6,7,14,", 7},    {2, "0,63,", 0},
        {1, "18,2,", 2},      {2, "18,2,", 2},             // ties broken by column order
        {1, "42,", 42},       {2, "42,", 42},   {0, "42,", 42},  // a single candidate
        {1, "9,14,49,54,", 9},
    };
    GameWorld g;
    g.boot();
    g.startGame();
    for (const auto& c : cases) {
        EXPECT_EQ(choose(g, c.lv, c.list), c.expect) << "strength " << c.lv << " candidates " << c.list;
        EXPECT_EQ(g.gm()->enemyBox, c.list.substr(0, c.list.size() - 1)) << "trimmed, stays so until the next scan";
    }
}

TEST(Opponent, TableStrengthsWriteNoLog) {
    GameWorld g;
    g.boot();
    g.startGame();
    choose(g, 1, "19,21,37,");
    choose(g, 2, "19,24,");
    for (auto& l : g.log.lines) EXPECT_EQ(l.rfind("Null !! ", 0), std::string::npos) << l;
    choose(g, 0, "19,21,37,");
    EXPECT_TRUE(g.log.contains("Null !! 19,21,37"));
}

// Sattolo's shuffle never leaves the first entry in place, so strength 0 never takes the
// lowest-numbered candidate and takes the others evenly.
TEST(Opponent, RandomStrengthNeverTakesTheFirstCandidate) {
    GameWorld g(20240611);
    g.boot();
    g.startGame();
    std::map<int, int> picks;
    const int trials = 600;
    for (int i = 0; i < trials; ++i) ++picks[choose(g, 0, "19,21,37,")];
    EXPECT_EQ(picks.count(19), 0u);
    EXPECT_EQ(picks[21] + picks[37], trials);
    EXPECT_GT(picks[21], trials * 0.4);
    EXPECT_GT(picks[37], trials * 0.4);

    std::map<int, int> four;
    for (int i = 0; i < trials; ++i) ++four[choose(g, 0, "2,3,4,5,")];
    EXPECT_EQ(four.count(2), 0u);
    for (int c : {3, 4, 5}) EXPECT_GT(four[c], trials / 3 * 0.75) << c;
}

TEST(Opponent, TablesHoldEveryCellOnce) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    for (const auto* table : {&gm->EvaluatN, &gm->EvaluatH}) {
        std::map<int, int> seen;
        for (auto& row : *table)
            for (int v : row)
                if (v != 99) ++seen[v];
        EXPECT_EQ(seen.size(), 64u);
        for (auto& [cell, n] : seen) EXPECT_EQ(n, 1) << cell;
    }
    EXPECT_EQ(gm->EvaluatN.size(), 8u);
    EXPECT_EQ(gm->EvaluatN[0].size(), 16u);
    EXPECT_EQ(gm->EvaluatH.size(), 6u);
    EXPECT_EQ(gm->EvaluatH[0].size(), 20u);
}

}  // namespace
}  // namespace tr::test
