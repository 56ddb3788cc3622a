// The game manager: one game of Reversi on the game screen. It owns the turn flag, the
// stone counts, the notices and the decision that ends each turn; the cells (BoxMng) do
// the board work and report back here.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/BoardSize.h"
#include "game/Board.h"
#include "platform/Render.h"
#include "platform/Routine.h"

namespace tr {

class BoxMng;

class GmMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in GmMng.cpp.
    // Shared with the result screen, the stage select and sharing.
    static std::array<int, 2> score;
    // The squares the player holds at the end of the last game.
    static std::array<int, kCellCount> recOpenBox;
    static int stgNo;
    static bool turn;
    static bool pFlag;
    static ObjRef SelectScene;
    static CompRef<GmMng> mng;

    // Set up with the game screen.
    TemplateRef ResultScene;
    ObjRef TambleObj;
    std::vector<SpriteRef> Tambles;
    ObjRef InfoBoard;
    CompRef<SpriteRenderer> InfoText;
    std::array<SpriteRef, 3> InfoSprite;  // [0] pass, [1] game over, [2] final notice
    CompRef<SpriteRenderer> TurnObj;
    std::array<SpriteRef, 2> TurnSprite;  // [0] player's turn, [1] computer's turn
    ObjRef BackImage;
    std::array<ObjRef, kCellCount> Boxes;  // the cells in cell-number order
    std::array<ObjRef, 2> ScrObj;          // [0] player's score display, [1] computer's
    std::array<CompRef<SpriteRenderer>, 2> ScrDigsP;
    std::array<CompRef<SpriteRenderer>, 2> ScrDigsE;
    std::array<Color32, 3> colors;         // [0] opened, [1] hint, [2] hint on an opened square

    // Set by the code.
    std::string enemyBox;
    std::array<Vec3, 2> ScrObjPosi{};
    int setCnt = 0;
    int Lv = 1;
    std::vector<std::vector<int>> EvaluatN;
    std::vector<std::vector<int>> EvaluatH;

    // True from the player's move until the next scan: the board takes one move per turn,
    // so further taps in that window (a burst, or a quick second finger) are refused.
    bool moveTaken = false;
    // True from the game-over report on; the in-game menu no longer gives up a game
    // whose end sequence is already running.
    bool gameOver = false;

    GmMng();

    void Awake() override;
    void OnDestroy() override;

    void Init();
    void SetCtr();
    void ColorCtr(Object* go);
    Routine EnemyAI2();
    void OpenCntCtr();
    Routine EndCtr();

    // The name handed to the screenshot service at the end of a game, by platform, and the
    // file where the capture ends up (what the result share hands on).
    static std::string resultShotName();
    static std::string resultShotPath();

    // Cell n of this board (null when the board is broken or gone).
    BoxMng* box(int n) const;
    // The stones on the cells now, for the rules.
    Board board() const;

private:
    void randomTamble();
    void showScore();
    void showNotice(int which);
    std::array<CompRef<BoxMng>, kCellCount> cells_;
};

}  // namespace tr
