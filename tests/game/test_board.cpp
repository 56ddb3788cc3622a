// The board cells of the real game screen: rays, the opening position and its tints,
// the legal-move scan and the flips of a move.
#include <algorithm>
#include <functional>

#include "game/GameFixture.h"

namespace tr::test {
namespace {

// Turns a ray's slots into cell numbers so that whole rays compare with ==. An empty slot reads as
// -1, and so would a linked cell whose own No is -1.
std::vector<int> rayCells(const BoxMng::Ray& r) {
    std::vector<int> v;
    for (auto& c : r) v.push_back(c ? c->No : -1);
    return v;
}

const std::vector<int> kEmpty(7, -1);
// Pads the expected list to the seven slots a ray has: ray({19, 11, 3}) becomes 19, 11, 3, -1, -1,
// -1, -1. Without the padding a short ray would never equal what rayCells returns.
std::vector<int> ray(std::initializer_list<int> cells) {
    std::vector<int> v(cells);
    v.resize(7, -1);
    return v;
}

// The order of rays is a contract: index d has to mean the same direction here, in the list of
// named fields and in the rows of jointBox.
struct RayCase {
    int cell;
    std::array<std::vector<int>, 8> rays;  // up, down, left, right, up-left, up-right, down-left, down-right
};

TEST(BoardRays, CornersEdgesAndCentre) {
    GameWorld g;
    g.boot();
    g.startGame();
    const RayCase cases[] = {
        {0, {kEmpty, ray({8, 16, 24, 32, 40, 48, 56}), kEmpty, ray({1, 2, 3, 4, 5, 6, 7}), kEmpty, kEmpty, kEmpty,
             ray({9, 18, 27, 36, 45, 54, 63})}},
        {7, {kEmpty, ray({15, 23, 31, 39, 47, 55, 63}), ray({6, 5, 4, 3, 2, 1, 0}), kEmpty, kEmpty, kEmpty,
             ray({14, 21, 28, 35, 42, 49, 56}), kEmpty}},
        {27, {ray({19, 11, 3}), ray({35, 43, 51, 59}), ray({26, 25, 24}), ray({28, 29, 30, 31}), ray({18, 9, 0}),
              ray({20, 13, 6}), ray({34, 41, 48}), ray({36, 45, 54, 63})}},
        {63, {ray({55, 47, 39, 31, 23, 15, 7}), kEmpty, ray({62, 61, 60, 59, 58, 57, 56}), kEmpty,
              ray({54, 45, 36, 27, 18, 9, 0}), kEmpty, kEmpty, kEmpty}},
    };
    for (const auto& c : cases) {
        BoxMng* b = g.cell(c.cell);
        ASSERT_EQ(b->No, c.cell);
        // A cell exposes its rays twice, as eight named fields and as the grid jointBox. Both are
        // held against the same expected row, so the two views can't drift apart.
        const BoxMng::Ray* fields[8] = {&b->jointBoxCT, &b->jointBoxCB, &b->jointBoxCL, &b->jointBoxCR,
                                        &b->jointBoxTL, &b->jointBoxTR, &b->jointBoxBL, &b->jointBoxBR};
        for (int d = 0; d < 8; ++d) {
            EXPECT_EQ(rayCells(*fields[d]), c.rays[d]) << "cell " << c.cell << " ray " << d;
            EXPECT_EQ(rayCells(b->jointBox[d]), c.rays[d]) << "grid of cell " << c.cell << " row " << d;
        }
    }
}

TEST(BoardRays, EveryRayIsTheGeometricLine) {
    GameWorld g;
    g.boot();
    g.startGame();
    // Row and column steps per direction, in jointBox order. For cell 27 (row 3, column 3) and d =
    // 4, the step (-1, -1) gives 18, 9, 0.
    const int dr[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dc[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    for (int n = 0; n < 64; ++n)
        for (int d = 0; d < 8; ++d) {
            std::vector<int> want;
            // Starts one step out, so a cell is never on its own ray. Row and column are bounded
            // separately because the number alone would wrap: right of cell 7 is column 8, which
            // ends the ray, although 8 is a valid cell number.
            for (int r = n / 8 + dr[d], c = n % 8 + dc[d]; r >= 0 && r < 8 && c >= 0 && c < 8; r += dr[d], c += dc[d])
                want.push_back(r * 8 + c);
            want.resize(7, -1);
            EXPECT_EQ(rayCells(g.cell(n)->jointBox[d]), want) << "cell " << n << " ray " << d;
        }
}

// A name with more after the number is no cell of that number: not numbered, and no
// neighbour's ray runs through it.
TEST(BoardRays, ANameWithMoreAfterTheNumberIsNoCell) {
    GameWorld g;
    g.boot();
    // Works on a copy of the template's JSON, so the stock game screen stays as it is.
    Json scene = *g.world->assets().templateJson("scenes/GameScene");
    // The manager refers to its cells by path, so entry 12 must follow the rename below; otherwise
    // it would point at a name that no longer exists in the scene.
    for (Json& comp : scene["components"])
        if (comp["type"] == "GmMng") comp["Boxes"][12] = "@Board/Box12x";
    // Walks the node tree depth first and stops at the first match. The result tells whether
    // anything was renamed, so the assertion below fails if the scene holds no Box12. It is a
    // std::function because a lambda held in auto can't call itself by name.
    std::function<bool(Json&)> rename = [&](Json& node) {
        if (node.value("name", "") == "Box12") {
            node["name"] = "Box12x";
            return true;
        }
        if (node.contains("children"))
            for (Json& ch : node["children"])
                if (rename(ch)) return true;
        return false;
    };
    ASSERT_TRUE(rename(scene));
    g.world->assets().addTemplate("test/GameScene12x", scene);
    Object* root = g.world->instantiate("test/GameScene12x");
    Object* odd = root->findChild("Board/Box12x");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->getComponent<BoxMng>()->No, -1);
    EXPECT_TRUE(g.log.contains("BoxMng: the cell name Box12x holds no cell number"));
    for (int n = 0; n < 64; ++n) {
        if (n == 12) continue;
        // Compares objects rather than numbers: the odd cell's No is -1, which rayCells can't tell
        // from an empty slot.
        for (const auto& r : g.cell(n)->jointBox)
            for (const auto& c : r) EXPECT_FALSE(c && &c->object() == odd) << "a ray of cell " << n;
    }
    // The gap keeps its place: the slot for 12 reads -1 and the ray goes on with 13, 14 and 15
    // instead of ending or closing up.
    EXPECT_EQ(rayCells(g.cell(11)->jointBoxCR), ray({-1, 13, 14, 15}));
}

TEST(OpeningPosition, StonesAndTheFourFirstMoves) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    EXPECT_EQ(g.board(), "......../......../......../...WB.../...BW.../......../......../........");
    // Each first move brackets one black stone: 20 and 29 take 28, closed by 36 and 27, while 34
    // and 43 take 35, closed by 36 and 27.
    EXPECT_EQ(g.tappable(), (std::vector<int>{20, 29, 34, 43}));
    for (int n = 0; n < 64; ++n) {
        EXPECT_EQ(g.cell(n)->myRdr->sprite, g.cell(n)->StnSprite[g.cell(n)->Stone]) << n;
        EXPECT_EQ(g.cell(n)->myRdr->color, (Color{1, 1, 1, 1})) << "no hint by default, cell " << n;
    }
    EXPECT_EQ(GmMng::score, (std::array<int, 2>{2, 2}));
    EXPECT_TRUE(GmMng::turn);
    // Still false here although four cells take taps. After the scans in LegalScan the flag does
    // follow whether the player has a move.
    EXPECT_FALSE(GmMng::pFlag);
    EXPECT_EQ(gm->Lv, 1);
}

// The tints a cell gets when the game screen is created.
TEST(OpeningPosition, TintsByPutAndOpenMode) {
    // In these settings 0 switches a tint on and 1 switches it off. putMode marks the first moves
    // with colors[1], openMode marks opened cells with colors[0], and a cell that qualifies for
    // both gets colors[2].
    struct Case {
        int putMode, openMode;
        int cell;
        bool opened;
        int expect;  // -1 white, else colors[expect]
    };
    const Case cases[] = {
        {1, 1, 20, true, -1},  {1, 0, 20, true, 0},  {1, 0, 5, true, 0},   {1, 0, 5, false, -1},
        {0, 1, 20, false, 1},  {0, 1, 20, true, 1},  {0, 0, 20, true, 2},  {0, 0, 20, false, 1},
        {0, 0, 5, true, 0},    {0, 1, 5, false, -1},
        {0, 1, 29, false, 1},  {0, 1, 34, false, 1},  {0, 1, 43, false, 1},  {0, 1, 44, false, -1},  // the four first moves only
    };
    for (const auto& c : cases) {
        // A fresh world per case, because the tints are given while the screen is being created;
        // the preferences have to be in place before that.
        GameWorld g;
        g.prefs.setInt("setPutMode", c.putMode);
        g.prefs.setInt("setOpenMode", c.openMode);
        g.boot();
        // Must sit between boot and startGame: boot loads the progress, and the new screen reads
        // it for its tints. Row 3 belongs to the stage started on the next line.
        DataMng::openPoint[3][c.cell] = c.opened ? 1 : 0;
        GmMng* gm = g.startGame(3);
        Color want = c.expect < 0 ? Color{1, 1, 1, 1} : gm->colors[c.expect].toColor();
        EXPECT_EQ(g.cell(c.cell)->myRdr->color, want)
            << "put " << c.putMode << " open " << c.openMode << " cell " << c.cell << " opened " << c.opened;
    }
}

TEST(OpeningPosition, StagePictureUnderTheBoard) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame(7);
    auto* r = gm->BackImage->getComponent<SpriteRenderer>();
    ASSERT_TRUE(r->sprite);
    EXPECT_EQ(r->sprite->name, "resources/7");
    // Behind the cells, in front of the background.
    EXPECT_GT(gm->BackImage->worldPosition().z, g.cell(0)->object().worldPosition().z);
    // The camera stands at z -10, so a larger z lies farther back.
    EXPECT_LT(gm->BackImage->worldPosition().z, g.gameObj("Background")->worldPosition().z);
}

// --- the legal-move scan ----------------------------------------------------------------

TEST(LegalScan, ComputerCandidatesAfterTheFirstMoves) {
    struct Case {
        int move;
        std::string list;
    };
    // After 20 or 29 the lone black stone is on 35, and the computer closes lines to it from 19
    // over 27, 21 over 28 and 37 over 36. The list is in ascending order with a comma after every
    // number, the last included.
    for (const Case& c : {Case{20, "19,21,37,"}, Case{34, "26,42,44,"}, Case{29, "19,21,37,"}, Case{43, "26,42,44,"}}) {
        GameWorld g;
        g.boot();
        GmMng* gm = g.startGame();
        g.tapCell(c.move);
        // Long enough for the hand-over and the computer's scan, but short of its move, so the
        // list and the score of 4 to 1 still describe the board the player left.
        g.run(0.75);
        EXPECT_FALSE(GmMng::turn);
        EXPECT_EQ(gm->enemyBox, c.list) << "after the player's " << c.move;
        EXPECT_EQ(GmMng::score, (std::array<int, 2>{4, 1}));
    }
}

// For the player, legal is the exact set of tappable cells; for the computer it is only the start
// of the candidate list.
struct ScanCase {
    const char* what;
    std::vector<std::string> rows;
    bool player;
    std::vector<int> legal;
};

TEST(LegalScan, Positions) {
    // In "rows do not wrap", 14, 15 and 16 would form a line by number, but 15 ends its row. In
    // "two lines at one cell", 16 closes over 8, 17 closes both upwards and to the right, and 27
    // closes along the diagonal 18, 9 to the white stone on 0.
    const ScanCase cases[] = {
        {"bracket at distance 7", {".BBBBBBW", "........", "........", "........", "........", "........", "........", "........"},
         true, {0}},
        {"line runs to the edge", {".BBBBBBB", "........", "........", "........", "........", "........", "........", "........"},
         true, {}},
        {"line meets an empty cell", {".BB.W...", "........", "........", "........", "........", "........", "........", "........"},
         true, {}},
        {"rows do not wrap", {"........", ".......B", "W.......", "........", "........", "........", "........", "........"},
         true, {}},
        {"two lines at one cell", {"WW......", "BB......", "..BBW...", "........", "........", "........", "........", "........"},
         true, {16, 17, 27}},
        {"computer, two lines, first entry", {".WB.....", "W.......", "B.......", "........", "........", "........", "........", "........"},
         false, {0}},
        {"no stones of the other side", {"WWW.....", "........", "........", "........", "........", "........", "........", "........"},
         true, {}},
    };
    for (const auto& c : cases) {
        GameWorld g;
        g.boot();
        GmMng* gm = g.startGame();
        g.setBoard(c.rows);
        // Counted from the cells before the scan, as an independent figure for the score the scan
        // writes.
        auto counted = g.countStones();
        g.scanFor(c.player);
        if (c.player) {
            EXPECT_EQ(g.tappable(), c.legal) << c.what;
            EXPECT_EQ(GmMng::pFlag, !c.legal.empty()) << c.what;
        } else {
            std::string list;
            for (int n : c.legal) list += std::to_string(n) + ",";
            EXPECT_EQ(gm->enemyBox.substr(0, list.size()), list) << c.what;
            // The computer's scan must leave no cell open to taps, or the player could move out of
            // turn.
            EXPECT_TRUE(g.tappable().empty()) << c.what;
        }
        EXPECT_EQ(GmMng::score, counted) << c.what;
    }
}

TEST(LegalScan, ComputerListHoldsEachCellOnceInOrder) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // Cell 27 brackets on four lines at once.
    g.setBoard({"........", ".B.B.B..", "..WWW...", ".BW.WB..", "..WWW...", ".B.B.B..", "........", "........"});
    g.scanFor(false);
    // All eight neighbours of 27 are white with a black stone behind them, so each direction finds
    // the cell, yet it is listed once.
    EXPECT_EQ(gm->enemyBox, "27,");
}

TEST(LegalScan, PlayerScanWithNoMoveTintsNothing) {
    GameWorld g;
    g.prefs.setInt("setPutMode", 0);
    g.boot();
    g.startGame();
    g.setBoard({"B.......", "W.......", "........", "........", "........", "........", "........", "........"});
    // With hints switched on, creating the screen has already tinted the first moves. Clearing
    // them means that a tint found afterwards can only come from this scan.
    for (int n = 0; n < 64; ++n) g.cell(n)->setTint({1, 1, 1, 1});
    g.scanFor(true);
    EXPECT_FALSE(GmMng::pFlag);
    EXPECT_TRUE(g.tappable().empty());
    for (int n = 0; n < 64; ++n) EXPECT_EQ(g.cell(n)->myRdr->color, (Color{1, 1, 1, 1}));
}

TEST(LegalScan, OccupiedCellsNeverTakeTaps) {
    GameWorld g;
    g.boot();
    g.startGame();
    g.setBoard({"WB......", "BB......", "........", "........", "........", "........", "........", "........"});
    // setBoard switches every collider off, so they are switched on here; otherwise the occupied
    // cells would pass without the scan having done anything.
    for (int n = 0; n < 64; ++n) g.cell(n)->myCol->enabled = true;
    g.scanFor(true);
    EXPECT_EQ(g.tappable(), (std::vector<int>{2, 16, 18}));
    EXPECT_EQ(GmMng::score, (std::array<int, 2>{1, 3}));
}

// --- flips ----------------------------------------------------------------------------

TEST(Flips, PlayersFirstMoveTurnsTheBracketedStone) {
    GameWorld g;
    g.boot();
    g.startGame();
    g.tapCell(20);
    EXPECT_EQ(g.cell(20)->Stone, 1);
    // The stone's value changes with the move, while its picture follows later. Rules that read
    // Stone therefore needn't wait for the animation.
    EXPECT_EQ(g.cell(28)->Stone, 1) << "final at once";
    EXPECT_FALSE(g.cell(20)->myCol->enabled);
    Object& c28 = g.cell(28)->object();
    EXPECT_TRUE(g.world->tweens().running(c28));
    g.run(0.25);
    // The cell narrows from 1 to 0 in half a second. One frame of 1/60 s is about 0.033 of the
    // width, which the tolerance of 0.04 covers.
    EXPECT_NEAR(c28.transform.localScale.x, 0.5f, 0.04f);
    EXPECT_EQ(g.cell(28)->myRdr->sprite, g.cell(28)->StnSprite[2]) << "keeps its old picture while it narrows";
    g.run(0.25);
    EXPECT_FLOAT_EQ(c28.transform.localScale.x, 0.0f);
    g.run(0.25);
    EXPECT_EQ(g.cell(28)->myRdr->sprite, g.cell(28)->StnSprite[1]);
    EXPECT_FLOAT_EQ(g.cell(20)->object().transform.localScale.x, 1.0f) << "the played cell keeps its width";
}

TEST(Flips, TwoLinesFromOneMoveStartTogether) {
    GameWorld g;
    g.boot();
    g.startGame();
    // After 20 (player) and 19 (computer).
    g.setBoard({"........", "........", "...BW...", "...BW...", "...BW...", "........", "........", "........"});
    // Needed before the tap: setBoard left all colliders off, and only the scan opens the legal
    // cells.
    g.scanFor(true);
    auto legal = g.tappable();
    ASSERT_NE(std::find(legal.begin(), legal.end(), 18), legal.end());
    g.tapCell(18);
    // From 18 the line to the right takes 19, closed by 20, and the one down-right takes 27,
    // closed by 36.
    EXPECT_EQ(g.cell(19)->Stone, 1);
    EXPECT_EQ(g.cell(27)->Stone, 1);
    EXPECT_TRUE(g.world->tweens().running(g.cell(19)->object()));
    EXPECT_TRUE(g.world->tweens().running(g.cell(27)->object()));
    EXPECT_EQ(g.cell(35)->Stone, 2) << "not bracketed";
}

TEST(Flips, OpenLinesStayAsTheyAre) {
    GameWorld g;
    g.boot();
    g.startGame();
    // From cell 3: left closed by the white stone on 0, right open (empty cell 6), down
    // runs to the board edge without a white stone.
    g.setBoard({"WBB.BB..", "...B....", "...B....", "...B....", "...B....", "...B....", "...B....", "...B...."});
    g.scanFor(true);
    g.tapCell(3);
    // Only 2 and 1 turn. The stones on 4 and 5 and the whole column below stay black, though they
    // were walked from the same move.
    EXPECT_EQ(g.board(), "WWWWBB../...B..../...B..../...B..../...B..../...B..../...B..../...B....");
}

// Lines of six closed at distance 7 turn to their last stone, through the cells themselves.
TEST(Flips, AFullLengthLineTurnsToItsEnd) {
    GameWorld g;
    g.boot();
    g.startGame();
    g.setBoard({".WWWWWWB", ".W......", "..W.....", "...W....", "....W...", ".....W..", "......W.", ".......B"});
    // The computer's move is delivered straight to the cell, with no tap, scan or choice, so the
    // turn has to be set by hand.
    GmMng::turn = false;
    g.world->sendMessage(&g.cell(0)->object(), "EnemyInst");
    EXPECT_EQ(g.board(), "BBBBBBBB/.B....../..B...../...B..../....B.../.....B../......B./.......B");
    // Checks the nearest and the farthest turned stone of both lines: 1 and 6 in the row, 9 and 54
    // on the diagonal.
    for (int n : {1, 6, 9, 54}) EXPECT_TRUE(g.world->tweens().running(g.cell(n)->object())) << n;
}

// A flipped cell shows its new stone 0.75 s after the move, when its flip sound stops, not
// when the narrowing ends.
TEST(Flips, TheNewPictureShowsAtThreeQuartersOfASecond) {
    GameWorld g;
    g.boot();
    g.startGame();
    g.tapCell(20);
    BoxMng* c28 = g.cell(28);
    // The tap already ran one frame, so this stops at about 0.74 s, just short of the change, and
    // the next step ends at about 0.79 s, just past it.
    g.run(0.72);
    EXPECT_EQ(c28->myRdr->sprite, c28->StnSprite[2]);
    g.run(0.05);
    EXPECT_EQ(c28->myRdr->sprite, c28->StnSprite[1]);
}

// Only the 64th report of the recording scan starts the end sequence.
TEST(GameEnd, OnlyThe64thRecordStartsTheEnd) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // Zeroed so that only the calls made below count towards 64.
    gm->setCnt = 0;
    for (int i = 0; i < 63; ++i) gm->OpenCntCtr();
    EXPECT_FALSE(g.routineLive("EndCtr"));
    gm->OpenCntCtr();
    EXPECT_TRUE(g.routineLive("EndCtr"));
}

TEST(Flips, ComputersMoveGrowsItsStones) {
    GameWorld g;
    g.boot();
    g.startGame();
    g.tapCell(20);
    g.run(0.75 + 0.5);  // computer's scan, then its move
    int changed = 0;
    for (int n = 0; n < 64; ++n) {
        Object& o = g.cell(n)->object();
        // Whichever candidate the computer picks turns a single stone: 19 turns 27, 21 turns 28
        // and 37 turns 36. Of the black stones, just one may therefore be animating.
        if (g.cell(n)->Stone == 2 && g.world->tweens().running(o)) {
            ++changed;
            // The reverse of the player's flip: the new picture is there from the start and the
            // cell widens from almost nothing, reaching full width within the next half second.
            EXPECT_LT(o.transform.localScale.x, 0.1f);
            EXPECT_EQ(g.cell(n)->myRdr->sprite, g.cell(n)->StnSprite[2]) << "shows the new stone at once";
        }
    }
    EXPECT_EQ(changed, 1);
    g.run(0.5);
    for (int n = 0; n < 64; ++n)
        if (g.cell(n)->Stone == 2) EXPECT_FLOAT_EQ(g.cell(n)->object().transform.localScale.x, 1.0f) << n;
}

}  // namespace
}  // namespace tr::test
