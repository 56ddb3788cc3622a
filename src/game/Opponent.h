// The computer's choice of move: no search and no look-ahead. Strength 0 takes a candidate
// at random, strengths 1 and 2 the candidate that comes first in a fixed priority table.
#pragma once

#include <functional>
#include <vector>

#include "game/Board.h"

namespace tr {

// Rows of cell numbers, read row by row, each from the left; every cell once, rows padded to
// one length with kTablePad, which matches no cell.
using PriorityTable = std::vector<std::vector<int>>;
inline constexpr int kTablePad = 99;

// Strength 1 and strength 2.
const PriorityTable& strengthOneTable();
const PriorityTable& strengthTwoTable();

// A uniform integer in [lo, hi).
using RandomRange = std::function<int(int lo, int hi)>;

struct MoveChoice {
    int cell = -1;
    bool fromTable = false;  // false: the random choice (strength 0, or no table given)
};

// The candidates are shuffled first, whatever the strength (Sattolo's shuffle: for two or
// more no candidate keeps its place, so the first one listed is never the random choice);
// then the table's first cell among them, or without a table the first after the shuffle.
// No candidates: cell -1.
MoveChoice chooseMove(std::vector<int> candidates, const PriorityTable* table, const RandomRange& random);
// The same for the computer's legal moves on `board` at strength 0, 1 or 2.
MoveChoice chooseMove(const Board& board, int strength, const RandomRange& random);

}  // namespace tr
