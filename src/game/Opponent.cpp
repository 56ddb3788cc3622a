#include "game/Opponent.h"

#include <algorithm>
#include <utility>

namespace tr {

const PriorityTable& strengthOneTable() {
    // Corners, then two in from a corner on the edge, the inner diagonal, the middle edges,
    // the centre block, and the cells that hand a corner away last.
    static const PriorityTable table = {
        {0, 7, 56, 63, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
        {2, 5, 16, 23, 40, 47, 58, 61, 99, 99, 99, 99, 99, 99, 99, 99},
        {18, 21, 42, 45, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
        {3, 4, 24, 31, 32, 39, 59, 60, 99, 99, 99, 99, 99, 99, 99, 99},
        {19, 20, 26, 27, 28, 29, 34, 35, 36, 37, 43, 44, 99, 99, 99, 99},
        {10, 11, 12, 13, 17, 22, 25, 30, 33, 38, 41, 46, 50, 51, 52, 53},
        {1, 6, 8, 15, 48, 55, 57, 62, 99, 99, 99, 99, 99, 99, 99, 99},
        {9, 14, 49, 54, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
    };
    return table;
}

const PriorityTable& strengthTwoTable() {
    // The inner diagonal ranks with the edge cells, and the middle edges merge with the
    // centre block.
    static const PriorityTable table = {
        {0, 7, 56, 63, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
        {2, 5, 16, 18, 21, 23, 40, 42, 45, 47, 58, 61, 99, 99, 99, 99, 99, 99, 99, 99},
        {3, 4, 19, 20, 24, 26, 27, 28, 29, 31, 32, 34, 35, 36, 37, 39, 43, 44, 59, 60},
        {10, 11, 12, 13, 17, 22, 25, 30, 33, 38, 41, 46, 50, 51, 52, 53, 99, 99, 99, 99},
        {1, 6, 8, 15, 48, 55, 57, 62, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
        {9, 14, 49, 54, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
    };
    return table;
}

MoveChoice chooseMove(std::vector<int> a, const PriorityTable* table, const RandomRange& random) {
    MoveChoice choice;
    if (a.empty()) return choice;
    const int n = static_cast<int>(a.size());
    for (int i = 0; i + 1 < n; ++i) std::swap(a[i], a[random(i + 1, n)]);
    choice.cell = a[0];
    if (!table) return choice;
    for (const auto& row : *table)
        for (int v : row)
            if (v != kTablePad && std::find(a.begin(), a.end(), v) != a.end()) {
                choice.cell = v;
                choice.fromTable = true;
                return choice;
            }
    return choice;
}

MoveChoice chooseMove(const Board& board, int strength, const RandomRange& random) {
    const PriorityTable* table = strength == 1 ? &strengthOneTable() : strength == 2 ? &strengthTwoTable() : nullptr;
    return chooseMove(board.legalMoves(kComputerStone), table, random);
}

}  // namespace tr
