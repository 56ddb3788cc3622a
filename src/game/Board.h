// The rules of Reversi as a plain value: the 64 cells' stone codes, the legal moves of a
// side, a move and the stones it turns, the counts. The board cells (BoxMng) ask it instead
// of walking their rays themselves; tests build it from eight text rows.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/BoardSize.h"

namespace tr {

// Stone codes, as a cell's `Stone` holds them.
inline constexpr int kNoStone = 0;
inline constexpr int kPlayerStone = 1;    // white
inline constexpr int kComputerStone = 2;  // black

class Board {
public:
    // The directions in the order of a cell's rays: up, down, left, right, up-left,
    // up-right, down-left, down-right.
    static constexpr int kDirections = 8;
    // The cells from `cell` to the board's edge in direction d, nearest first.
    static std::vector<int> ray(int cell, int d);

    // An empty board.
    Board() = default;
    // The position every game starts from: the player on 27 and 36, the computer on 28 and 35.
    static Board opening();
    // Eight rows from the top, eight characters each from the left: '.' empty, 'W' the
    // player's stone, 'B' the computer's.
    static Board fromRows(const std::array<std::string_view, 8>& rows);
    // The same rows joined by '/'.
    std::string rows() const;

    // The stone code on `cell`; kNoStone off the board.
    int at(int cell) const;
    void set(int cell, int stone);

    // A stone of `side` may go on `cell`: the cell is empty and the stone closes at least one
    // line of the other side's stones.
    bool legal(int cell, int side) const;
    // The legal cells of `side`, in ascending order.
    std::vector<int> legalMoves(int side) const;
    // The stones that a stone of `side` on `cell` turns: direction by direction in the order
    // above, nearest first within one. `cell` itself is not looked at.
    std::vector<int> flips(int cell, int side) const;
    // Puts the stone of `side` on `cell` and turns what it closes; returns what flips() does.
    std::vector<int> play(int cell, int side);

    // [0] the player's stones, [1] the computer's.
    std::array<int, 2> counts() const;

    bool operator==(const Board&) const = default;

private:
    std::array<int, kCellCount> cells_{};
};

}  // namespace tr
