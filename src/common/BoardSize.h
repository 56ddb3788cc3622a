// The board's size, shared by the game screen, the progress records and the stage tiles.
#pragma once

namespace tr {

// Cells of the board (8 x 8), numbered row by row from the top left.
inline constexpr int kCellCount = 64;

}  // namespace tr
