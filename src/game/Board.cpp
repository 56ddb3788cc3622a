/*
 * Holds the reversi position and its rules on cells numbered 0 to 63. Both the legality test and
 * the turning of stones walk the lines that ray() gives from a cell. play() joins the two steps of
 * a move: it collects the stones to turn, then writes them.
 */
#include "game/Board.h"

namespace tr {
namespace {

// Read in pairs with kColStep: direction 0 is (-1, 0), straight up, and direction 4 is (-1, -1),
// up and left.
constexpr int kRowStep[Board::kDirections] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int kColStep[Board::kDirections] = {0, 0, -1, 1, -1, 1, -1, 1};

bool onBoard(int cell) { return cell >= 0 && cell < kCellCount; }

int opponentOf(int side) { return side == kPlayerStone ? kComputerStone : kPlayerStone; }

}  // namespace

// Lists the cells from the neighbour outward to the edge, without the start cell. Row and column
// are stepped apart so that a line cannot wrap into the next row: cell 10 (row 1, column 2) in
// direction 4 gives only cell 1.
std::vector<int> Board::ray(int cell, int d) {
    std::vector<int> cells;
    if (!onBoard(cell) || d < 0 || d >= kDirections) return cells;
    for (int r = cell / 8 + kRowStep[d], c = cell % 8 + kColStep[d]; r >= 0 && r < 8 && c >= 0 && c < 8;
         r += kRowStep[d], c += kColStep[d])
        cells.push_back(r * 8 + c);
    return cells;
}

Board Board::opening() {
    Board b;
    b.set(27, kPlayerStone);
    b.set(36, kPlayerStone);
    b.set(28, kComputerStone);
    b.set(35, kComputerStone);
    return b;
}

Board Board::fromRows(const std::array<std::string_view, 8>& rows) {
    Board b;
    for (int n = 0; n < kCellCount; ++n) {
        // A row shorter than 8 characters is filled up with empty cells.
        const std::string_view row = rows[n / 8];
        const char ch = n % 8 < static_cast<int>(row.size()) ? row[n % 8] : '.';
        b.set(n, ch == 'W' ? kPlayerStone : ch == 'B' ? kComputerStone : kNoStone);
    }
    return b;
}

std::string Board::rows() const {
    std::string s;
    for (int n = 0; n < kCellCount; ++n) {
        s += cells_[n] == kPlayerStone ? 'W' : cells_[n] == kComputerStone ? 'B' : '.';
        if (n % 8 == 7 && n != kCellCount - 1) s += '/';
    }
    return s;
}

int Board::at(int cell) const { return onBoard(cell) ? cells_[cell] : kNoStone; }

void Board::set(int cell, int stone) {
    if (onBoard(cell)) cells_[cell] = stone;
}

bool Board::legal(int cell, int side) const {
    // at() reads a cell off the board as empty, so the range needs its own test.
    if (at(cell) != kNoStone || !onBoard(cell)) return false;
    const int opp = opponentOf(side);
    for (int d = 0; d < kDirections; ++d) {
        const std::vector<int> line = ray(cell, d);
        // The neighbour must be an opposing stone; a side's own stone right beside the cell
        // encloses nothing.
        if (line.empty() || at(line[0]) != opp) continue;
        for (size_t k = 1; k < line.size(); ++k) {
            if (at(line[k]) == side) return true;
            if (at(line[k]) != opp) break;
        }
    }
    return false;
}

std::vector<int> Board::legalMoves(int side) const {
    std::vector<int> moves;
    for (int n = 0; n < kCellCount; ++n)
        if (legal(n, side)) moves.push_back(n);
    return moves;
}

std::vector<int> Board::flips(int cell, int side) const {
    std::vector<int> turned;
    const int opp = opponentOf(side);
    for (int d = 0; d < kDirections; ++d) {
        const std::vector<int> line = ray(cell, d);
        // k counts the unbroken run of opposing stones. From the opening, the player at 20 looking
        // down meets 28 (computer), then 36 (player), so k is 1 and 28 turns.
        size_t k = 0;
        while (k < line.size() && at(line[k]) == opp) ++k;
        // Only a line that one of the side's own stones closes turns.
        if (k > 0 && k < line.size() && at(line[k]) == side)
            turned.insert(turned.end(), line.begin(), line.begin() + static_cast<long>(k));
    }
    return turned;
}

// Legality is not tested here: the stone is placed even when nothing turns, so callers check
// legal() first.
std::vector<int> Board::play(int cell, int side) {
    std::vector<int> turned = flips(cell, side);
    set(cell, side);
    for (int n : turned) set(n, side);
    return turned;
}

// Player first, computer second; empty cells count for neither.
std::array<int, 2> Board::counts() const {
    std::array<int, 2> c{0, 0};
    for (int s : cells_) {
        if (s == kPlayerStone) ++c[0];
        if (s == kComputerStone) ++c[1];
    }
    return c;
}

}  // namespace tr
