// One board cell: its number, its stone, and its eight rays to the board edge. Whether it
// is a legal move and which stones a move on it turns it asks the board's rules (Board).
#pragma once

#include <array>

#include "platform/Audio.h"
#include "platform/Render.h"
#include "platform/Routine.h"

namespace tr {

class GmMng;

class BoxMng : public Component {
public:
    using Ray = std::array<CompRef<BoxMng>, 7>;

    // Set up with the game screen.
    CompRef<GmMng> manage;
    CompRef<AudioSource> OpenSound;
    std::array<SpriteRef, 3> StnSprite{};  // picture per stone code

    int No = -1;
    int Stone = 0;  // 0 empty, 1 the player's, 2 the computer's

    // Built by first(): slot k is the cell at distance k + 1, empty past the edge.
    Ray jointBoxCT, jointBoxCB, jointBoxCL, jointBoxCR, jointBoxTL, jointBoxTR, jointBoxBL, jointBoxBR;
    // Row d is ray d in the order up, down, left, right, up-left, up-right, down-left,
    // down-right; the scans read only this grid.
    std::array<Ray, 8> jointBox{};

    CompRef<SpriteRenderer> myRdr;
    CompRef<BoxCollider2D> myCol;
    float t = 0.5f;

    // Sets No from the object's name and builds the eight rays.
    void first();
    // Creation step: rays into the grid, opened tint, first-move hint.
    void Awake() override;
    // The player's move.
    void OnTap() override;

    void InstCheck();
    void EnemyInst();
    void TurnCheck();
    Routine Change();
    Routine StoneTurnCtr();
    void LastOpenCheck();

    void setTint(const Color& c);
    void showStone();
};

}  // namespace tr
