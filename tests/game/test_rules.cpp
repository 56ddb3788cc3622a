// The rules on their own: boards written as eight rows ('.' empty, 'W' the player's,
// 'B' the computer's), the legal moves, the stones a move turns, and the computer's choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/Board.h"
#include "game/Opponent.h"

namespace tr {
namespace {

using Rows = std::array<std::string_view, 8>;
using Cells = std::vector<int>;

// A line of six of the other side's stones closed at distance 7, in each direction: the
// move on one corner turns all six, nearest first.
TEST(Rules, FullLengthLinesInEveryDirection) {
    const struct {
        const char* direction;
        int move;
        Rows rows;
        Cells turned;
    } cases[] = {
        {"up", 56, {"W.......", "B.......", "B.......", "B.......", "B.......", "B.......", "B.......", "........"},
         {48, 40, 32, 24, 16, 8}},
        {"down", 0, {"........", "B.......", "B.......", "B.......", "B.......", "B.......", "B.......", "W......."},
         {8, 16, 24, 32, 40, 48}},
        {"left", 7, {"WBBBBBB.", "........", "........", "........", "........", "........", "........", "........"},
         {6, 5, 4, 3, 2, 1}},
        {"right", 0, {".BBBBBBW", "........", "........", "........", "........", "........", "........", "........"},
         {1, 2, 3, 4, 5, 6}},
        {"up-left", 63, {"W.......", ".B......", "..B.....", "...B....", "....B...", ".....B..", "......B.", "........"},
         {54, 45, 36, 27, 18, 9}},
        {"up-right", 56, {".......W", "......B.", ".....B..", "....B...", "...B....", "..B.....", ".B......", "........"},
         {49, 42, 35, 28, 21, 14}},
        {"down-left", 7, {"........", "......B.", ".....B..", "....B...", "...B....", "..B.....", ".B......", "W......."},
         {14, 21, 28, 35, 42, 49}},
        {"down-right", 0, {"........", ".B......", "..B.....", "...B....", "....B...", ".....B..", "......B.", ".......W"},
         {9, 18, 27, 36, 45, 54}},
    };
    for (const auto& c : cases) {
        Board b = Board::fromRows(c.rows);
        EXPECT_TRUE(b.legal(c.move, kPlayerStone)) << c.direction;
        EXPECT_EQ(b.legalMoves(kPlayerStone), Cells{c.move}) << c.direction;
        EXPECT_EQ(b.flips(c.move, kPlayerStone), c.turned) << c.direction;
        EXPECT_EQ(b.play(c.move, kPlayerStone), c.turned) << c.direction;
        EXPECT_EQ(b.counts(), (std::array<int, 2>{8, 0})) << c.direction;
        EXPECT_TRUE(b.legalMoves(kComputerStone).empty()) << c.direction;
    }
}

// Lines that do not close: against the edge, broken by an empty cell, or with nothing of the
// other side next to the move.
TEST(Rules, OnlyAClosedLineMakesAMove) {
    const struct {
        const char* what;
        Rows rows;
        int cell;
        bool legal;
        Cells turned;
    } cases[] = {
        {"runs to the edge", {".BBBBBBB", "........", "........", "........", "........", "........", "........", "........"},
         0, false, {}},
        {"an empty cell first", {".BB.W...", "........", "........", "........", "........", "........", "........", "........"},
         0, false, {}},
        {"own stone next to it", {".WB.....", "........", "........", "........", "........", "........", "........", "........"},
         0, false, {}},
        {"occupied", {"WBW.....", "........", "........", "........", "........", "........", "........", "........"},
         0, false, {}},
        {"two lines, ray order", {".BW.....", "B.......", "W.......", "........", "........", "........", "........", "........"},
         0, true, {8, 1}},
        {"closed one line, open another", {".BW.....", ".B......", "........", "........", "........", "........", "........", "........"},
         0, true, {1}},
    };
    for (const auto& c : cases) {
        const Board b = Board::fromRows(c.rows);
        EXPECT_EQ(b.legal(c.cell, kPlayerStone), c.legal) << c.what;
        if (c.legal) {
            EXPECT_EQ(b.flips(c.cell, kPlayerStone), c.turned) << c.what;
        }
    }
}

TEST(Rules, OpeningPositionAndItsFirstMoves) {
    Board b = Board::opening();
    EXPECT_EQ(b.rows(), "......../......../......../...WB.../...BW.../......../......../........");
    EXPECT_EQ(b.legalMoves(kPlayerStone), (Cells{20, 29, 34, 43}));
    EXPECT_EQ(b.legalMoves(kComputerStone), (Cells{19, 26, 37, 44}));
    EXPECT_EQ(b.play(20, kPlayerStone), Cells{28});
    EXPECT_EQ(b.legalMoves(kComputerStone), (Cells{19, 21, 37}));
    EXPECT_EQ(b.counts(), (std::array<int, 2>{4, 1}));
    EXPECT_EQ(b.play(19, kComputerStone), Cells{27});
    // Two lines from one move, in ray order: right first, then down-right.
    EXPECT_EQ(b.play(18, kPlayerStone), (Cells{19, 27}));
}

TEST(Rules, RaysAreTheLinesToTheEdge) {
    EXPECT_EQ(Board::ray(0, 7), (Cells{9, 18, 27, 36, 45, 54, 63}));
    EXPECT_EQ(Board::ray(7, 6), (Cells{14, 21, 28, 35, 42, 49, 56}));
    EXPECT_EQ(Board::ray(27, 0), (Cells{19, 11, 3}));
    EXPECT_TRUE(Board::ray(7, 3).empty());
    EXPECT_TRUE(Board::ray(16, 2).empty()) << "no wrap into the row above";
}

// A random source that must not be asked: the tables decide.
int noRandom(int lo, int) { return lo; }

// Taking the table's choice out of the candidates again and again gives the whole table in
// its order: any two cells of one table in the wrong place show.
Cells tieOrder(const PriorityTable& table) {
    Cells left(64);
    for (int n = 0; n < 64; ++n) left[n] = n;
    Cells order;
    while (!left.empty()) {
        const MoveChoice c = chooseMove(left, &table, noRandom);
        EXPECT_TRUE(c.fromTable);
        order.push_back(c.cell);
        left.erase(std::find(left.begin(), left.end(), c.cell));
    }
    return order;
}

TEST(Opponent, BothTablesTieOrder) {
    const Cells strengthOne = {0,  7,  56, 63, 2,  5,  16, 23, 40, 47, 58, 61, 18, 21, 42, 45,
                               3,  4,  24, 31, 32, 39, 59, 60, 19, 20, 26, 27, 28, 29, 34, 35,
                               36, 37, 43, 44, 10, 11, 12, 13, 17, 22, 25, 30, 33, 38, 41, 46,
                               50, 51, 52, 53, 1,  6,  8,  15, 48, 55, 57, 62, 9,  14, 49, 54};
    const Cells strengthTwo = {0,  7,  56, 63, 2,  5,  16, 18, 21, 23, 40, 42, 45, 47, 58, 61,
                               3,  4,  19, 20, 24, 26, 27, 28, 29, 31, 32, 34, 35, 36, 37, 39,
                               43, 44, 59, 60, 10, 11, 12, 13, 17, 22, 25, 30, 33, 38, 41, 46,
                               50, 51, 52, 53, 1,  6,  8,  15, 48, 55, 57, 62, 9,  14, 49, 54};
    EXPECT_EQ(tieOrder(strengthOneTable()), strengthOne);
    EXPECT_EQ(tieOrder(strengthTwoTable()), strengthTwo);
    // Rows padded to one length: 8 x 16 and 6 x 20.
    for (const auto& [table, rows, cols] : {std::tuple{&strengthOneTable(), 8u, 16u}, {&strengthTwoTable(), 6u, 20u}}) {
        EXPECT_EQ(table->size(), rows);
        for (const auto& row : *table) EXPECT_EQ(row.size(), cols);
    }
}

TEST(Opponent, ChoiceFromTheBoard) {
    Board b = Board::opening();
    b.play(20, kPlayerStone);  // the computer may answer on 19, 21 or 37
    EXPECT_EQ(chooseMove(b, 1, noRandom).cell, 21);
    EXPECT_EQ(chooseMove(b, 2, noRandom).cell, 21);
    // Strength 0 takes the first candidate after the shuffle, which never is the first listed.
    std::set<int> seen;
    for (int r = 0; r < 2; ++r) {
        // The first draw picks the swap partner of the first entry among entries 1 and 2.
        const MoveChoice c = chooseMove(b, 0, [r](int lo, int hi) { return r == 0 ? lo : hi - 1; });
        EXPECT_FALSE(c.fromTable);
        seen.insert(c.cell);
    }
    EXPECT_EQ(seen, (std::set<int>{21, 37}));
    // Where the tables differ: 24 comes first at strength 1, 19 at strength 2.
    const Board apart = Board::fromRows({"...B....", "...W....", "........", ".WB.....", "........", "........", "........", "........"});
    ASSERT_EQ(apart.legalMoves(kComputerStone), (Cells{19, 24}));
    EXPECT_EQ(chooseMove(apart, 1, noRandom).cell, 24);
    EXPECT_EQ(chooseMove(apart, 2, noRandom).cell, 19);
    EXPECT_EQ(chooseMove(Board::opening(), 0, noRandom).fromTable, false);
    EXPECT_EQ(chooseMove(Board(), 1, noRandom).cell, -1) << "no candidates";
}

}  // namespace
}  // namespace tr
