// One game on the virtual clock, driven by taps through the input path: move timing,
// passes, both ways a game ends, the end sequence, tints, sound and the in-game menu.
#include <algorithm>
#include <set>

#include "game/GameFixture.h"

namespace tr::test {
namespace {

// One tick of the virtual clock. Tests stop one frame short of a deadline, check that nothing has
// happened yet, then run kFrame, which pins the event to its exact frame.
constexpr double kFrame = 1.0 / 60;

bool contains(const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); }

// Index 0 counts the player's stones (value 1), index 1 the computer's (value 2).
int computerStones(GameWorld& g) { return g.countStones()[1]; }

// Follows one whole round: 0.75 s to resolve the tap, 0.5 s before the computer plays and 0.75 s
// to resolve its stone, 2 s in all. The waits in the later tests are built from these figures.
TEST(GameFlow, MoveScanAndReplyTiming) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    g.tapCell(20);
    const double tapped = g.world->time();
    g.run(0.75 - kFrame);
    EXPECT_TRUE(GmMng::turn) << "still resolving the player's move";
    g.run(kFrame);
    EXPECT_FALSE(GmMng::turn) << "Init ran the computer's scan";
    EXPECT_NEAR(g.world->time() - tapped, 0.75, kFrame / 2);
    // With 20 played and 28 turned, 35 is the last black stone; it reaches over 27, 28 and 36 to
    // cells 19, 21 and 37. The scan leaves a trailing comma, which stays until the computer moves.
    EXPECT_EQ(gm->enemyBox, "19,21,37,");
    EXPECT_EQ(gm->TurnObj->sprite, gm->TurnSprite[1]);
    EXPECT_TRUE(g.routineLive("EnemyAI2"));

    g.run(0.5 - kFrame);
    EXPECT_EQ(computerStones(g), 1) << "the computer waits half a second";
    g.run(kFrame);
    // Black had 35, places 21 and turns 28 between them: 1 + 1 + 1 = 3.
    EXPECT_EQ(computerStones(g), 3) << "its stone and one flip";
    EXPECT_EQ(gm->enemyBox, "19,21,37") << "trimmed by the move";
    EXPECT_EQ(gm->box(21)->Stone, 2) << "strength 1 takes 21";

    g.run(0.75);
    EXPECT_TRUE(GmMng::turn);
    EXPECT_TRUE(GmMng::pFlag);
    EXPECT_FALSE(g.tappable().empty());
    EXPECT_EQ(gm->TurnObj->sprite, gm->TurnSprite[0]);
    EXPECT_EQ(GmMng::score, g.countStones());
}

TEST(GameFlow, ScoreDisplayMovesForTwoDigits) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    Vec3 p0 = gm->ScrObj[0]->transform.localPosition, p1 = gm->ScrObj[1]->transform.localPosition;
    // 9 white stones, 10 black ones.
    g.setBoard({"WWWWWWWW", "W.......", "BBBBBBBB", "BB......", "........", "........", "........", "........"});
    // A position laid by setBoard is followed by a scan, true for the player and false for the
    // computer; the checks below read what that scan works out.
    g.scanFor(true);
    EXPECT_EQ(GmMng::score, (std::array<int, 2>{9, 10}));
    EXPECT_EQ(gm->ScrObj[0]->transform.localPosition, p0);
    EXPECT_FLOAT_EQ(gm->ScrObj[1]->transform.localPosition.x, p1.x + 0.18f);
    EXPECT_FLOAT_EQ(gm->ScrObj[1]->transform.localPosition.y, p1.y);
    // The digit sprites run from the ones place up: 9 is a nine and an empty sprite, 10 is a zero
    // and then a one.
    EXPECT_EQ(gm->ScrDigsP[0]->sprite, UiMng::bigNums[9]);
    EXPECT_FALSE(gm->ScrDigsP[1]->sprite);
    EXPECT_EQ(gm->ScrDigsE[0]->sprite, UiMng::bigNums[0]);
    EXPECT_EQ(gm->ScrDigsE[1]->sprite, UiMng::bigNums[1]);
}

TEST(GameFlow, OneMovePerTurn) {
    GameWorld g;
    g.boot();
    g.startGame();
    // The taps are queued before a single frame runs, so all four arrive while the cells are still
    // legal. One stone placed and one turned takes the count from 2 and 2 to 4 and 1.
    for (int n : {20, 29, 34, 43}) g.queueTapOn(g.gm()->Boxes[n].get());
    g.world->frame();
    EXPECT_EQ(g.countStones(), (std::array<int, 2>{4, 1})) << "a burst on four legal cells plays one move";
    EXPECT_EQ(g.cell(20)->Stone, 1);
    g.run(0.3);
    g.tapCell(43);
    EXPECT_EQ(g.cell(43)->Stone, 0) << "a second tap before the computer's scan is refused";
    // A full round of 2 s on top of the 0.3 s already run, so the clock stands inside the player's
    // next turn.
    g.run(0.75 + 0.5 + 0.75);
    ASSERT_TRUE(GmMng::turn);
    auto legal = g.tappable();
    ASSERT_FALSE(legal.empty());
    auto before = g.countStones();
    g.tapCell(legal[0]);
    // Turned stones only move from one count to the other, so the sum grows by one per move,
    // however many are turned.
    EXPECT_EQ(g.countStones()[0] + g.countStones()[1], before[0] + before[1] + 1) << "the next turn takes a tap again";
}

TEST(GameFlow, PlayersPassShowsTheNoticeAndLogsNow) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // The player has no move; the computer has one on cell 2.
    g.setBoard({"BW......", "........", "........", "........", "........", "........", "........", "........"});
    // A player's pass straight after a computer's pass ends the game, as TwoPassesEndTheGame plays
    // out, so the list is filled by hand to keep this a lone pass.
    gm->enemyBox = "5";  // the computer had a move in its latest turn
    g.scanFor(true);
    EXPECT_FALSE(GmMng::pFlag);
    EXPECT_TRUE(gm->InfoBoard->activeSelf());
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[0]);
    EXPECT_FALSE(gm->TambleObj->activeSelf());
    // The line is logged for the player's pass; the next test checks that the computer's pass
    // leaves it out.
    EXPECT_EQ(g.log.count("Now"), 1);
    g.run(1.0 - kFrame);
    EXPECT_TRUE(GmMng::turn);
    EXPECT_TRUE(gm->InfoBoard->activeSelf());
    g.run(kFrame);
    EXPECT_FALSE(GmMng::turn) << "the computer's scan, 1 s later";
    EXPECT_FALSE(gm->InfoBoard->activeSelf());
    EXPECT_TRUE(gm->TambleObj->activeSelf());
    EXPECT_EQ(gm->enemyBox, "2,");
}

TEST(GameFlow, ComputersPassLogsNothing) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // The player takes cell 3; the position is then swapped for one in which the
    // computer has no move, while the player keeps one on cell 16.
    g.setBoard({"WWB.....", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    ASSERT_EQ(g.tappable(), (std::vector<int>{3}));
    g.tapCell(3);
    // Swapped while the move on 3 is still resolving, so the computer's scan at 0.75 s meets this
    // board. Black's stone on 8 has white neighbours only along the top edge, with no cell beyond
    // them to play, while white on 16 would reach over 8 to 0.
    g.setBoard({"WWWW....", "B.......", "........", "........", "........", "........", "........", "........"});
    g.run(0.75);
    EXPECT_FALSE(GmMng::turn);
    EXPECT_EQ(gm->enemyBox, "");
    EXPECT_TRUE(gm->InfoBoard->activeSelf());
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[0]);
    EXPECT_EQ(g.log.count("Now"), 0);
    g.run(1.0);
    EXPECT_TRUE(GmMng::turn);
    EXPECT_FALSE(gm->InfoBoard->activeSelf());
    EXPECT_EQ(g.tappable(), (std::vector<int>{16}));
}

// Call this in the frame of the game-over report, with no time run since, because every later step
// is measured from there. It moves the clock on by 7 s in all.
void expectGameOverSequence(GameWorld& g, GmMng* gm, const std::array<int, 2>& finalScore) {
    EXPECT_EQ(GmMng::score, finalScore);
    EXPECT_TRUE(gm->InfoBoard->activeSelf());
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[1]);
    EXPECT_FALSE(gm->TurnObj->sprite);
    EXPECT_FALSE(gm->TambleObj->activeSelf());
    EXPECT_TRUE(g.tappable().empty());
    EXPECT_EQ(ResultMng::GameScene.get(), &gm->object());
    // Built from the board itself: 1 where the player's stone stands, 0 for the computer's stones
    // and empty cells. The record must match it cell by cell, and its ones must add up to the
    // player's final score.
    std::array<int, kCellCount> mine{};
    for (int n = 0; n < 64; ++n) mine[n] = g.cell(n)->Stone == 1;
    EXPECT_EQ(GmMng::recOpenBox, mine);
    EXPECT_EQ(std::count(mine.begin(), mine.end(), 1), finalScore[0]);

    g.run(1.0 - kFrame);
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[1]);
    EXPECT_TRUE(g.shots.taken.empty());
    g.run(kFrame);
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[2]) << "final notice at +1 s";
    EXPECT_EQ(g.shots.taken, (std::vector<std::string>{"screenshotR.png"}));
    g.run(0.5);
    // The fade starts with the final notice, so half a second in it stands at 0.6 x 0.5 = 0.3. One
    // frame changes the volume by 0.01, so the tolerance allows about two frames.
    EXPECT_NEAR(DataMng::mainBgm->getVolume(), 0.3f, 0.02f) << "a linear fade from 0.6 over 1 s";
    g.run(0.5 - kFrame);
    EXPECT_EQ(g.resultScreens(), 0);
    g.run(kFrame);
    EXPECT_EQ(g.resultScreens(), 1) << "result screen at +2 s";
    EXPECT_FLOAT_EQ(DataMng::mainBgm->getVolume(), 0.0f) << "the music has faded out";
    EXPECT_TRUE(gm->object().activeInHierarchy()) << "the game stays under the result";
    g.run(5.0);
    EXPECT_EQ(g.resultScreens(), 1) << "once per game";
}

// The character picture is drawn from Tambles when the game screen opens and again
// each time a notice closes.
TEST(GameFlow, CharacterPictureAtStartAndAfterEveryNotice) {
    auto shown = [](GmMng* gm) { return gm->TambleObj->getComponent<SpriteRenderer>()->sprite; };
    auto isTamble = [](GmMng* gm, const SpriteRef& s) {
        return std::find(gm->Tambles.begin(), gm->Tambles.end(), s) != gm->Tambles.end();
    };
    std::set<std::string> atStart;
    size_t pictures = 0;
    // One new world per seed, because the opening picture is drawn once per game. The set drops
    // repeats, so its size can be compared with the number of pictures; 24 draws must be enough
    // for every picture to turn up.
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        GameWorld g(seed);
        g.boot();
        GmMng* gm = g.startGame();
        pictures = gm->Tambles.size();
        ASSERT_TRUE(isTamble(gm, shown(gm)));
        atStart.insert(shown(gm)->name);
    }
    EXPECT_EQ(atStart.size(), pictures) << "every picture can open a game";

    GameWorld g(5);
    g.boot();
    GmMng* gm = g.startGame();
    // The computer has no move here and the player keeps one on cell 3: every
    // computer's scan shows the pass notice, and the player's scan 1 s later closes it.
    g.setBoard({"WWB.....", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    std::set<std::string> afterNotice;
    // Nobody places a stone in this loop, so the position stays as it is and the same pass can be
    // played again and again.
    for (int i = 0; i < 24; ++i) {
        g.scanFor(false);
        ASSERT_TRUE(gm->InfoBoard->activeSelf());
        g.run(1.0);
        ASSERT_FALSE(gm->InfoBoard->activeSelf());
        ASSERT_TRUE(isTamble(gm, shown(gm)));
        afterNotice.insert(shown(gm)->name);
    }
    EXPECT_EQ(afterNotice.size(), pictures) << "a new draw each time a notice closes";
}

TEST(GameFlow, FullBoardEndsTheGame) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // One empty cell left; the player's move there fills the board.
    g.setBoard({"WWWWWWWW", "WWWWWWWW", "BBBBBBBB", "BBBBBBBB", "WWWWWWWW", "BBBBBBBB", "BBBBBBBW", "BBBBBBB."});
    g.scanFor(true);
    ASSERT_EQ(g.tappable(), (std::vector<int>{63}));
    g.tapCell(63);
    g.run(0.75);
    // White starts with 25 stones and black with 38. The new stone and the two turned on the
    // diagonal towards 36 make 25 + 1 + 2 = 28 and 38 - 2 = 36. To the left there is only black up
    // to the edge, so nothing turns in that row.
    EXPECT_EQ(g.countStones(), (std::array<int, 2>{28, 36})) << "63 turned 54 and 45";
    // A full board is reported at the scan right after the move, without the pass notice and its
    // extra second that come first when empty cells remain.
    expectGameOverSequence(g, gm, {28, 36});
}

TEST(GameFlow, TwoPassesEndTheGame) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // The player's move takes the computer's last stone.
    g.setBoard({"WB......", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    ASSERT_EQ(g.tappable(), (std::vector<int>{2}));
    g.tapCell(2);
    g.run(0.75);
    EXPECT_TRUE(gm->InfoBoard->activeSelf()) << "the computer passes first";
    EXPECT_EQ(gm->InfoText->sprite, gm->InfoSprite[0]);
    EXPECT_EQ(g.log.count("Now"), 0);
    // After the computer's notice has stood for 1 s the player's scan finds no move either, and
    // this second pass is the end. The report thus comes 0.75 + 1.0 s after the tap, the wait
    // other tests use to reach it.
    g.run(1.0);
    expectGameOverSequence(g, gm, {3, 0});
    EXPECT_EQ(GmMng::recOpenBox[0] + GmMng::recOpenBox[1] + GmMng::recOpenBox[2], 3);
}

// The name handed to the screenshot service, and where the share then looks for it.
TEST(GameFlow, EndScreenshotOnEachPlatform) {
    // "DATA/" and "CACHE/" stand for the test's own data and cache folders.
    struct Case {
        Platform platform;
        std::string captured, file;
    };
    const Case cases[] = {
        {Platform::Android, "screenshotR.png", "DATA/screenshotR.png"},
        {Platform::IPhone, "../Library/Caches/screenshotR.png", "CACHE/screenshotR.png"},
        {Platform::Other, "DATA/screenshotR.png", "DATA/screenshotR.png"},
    };
    for (const Case& c : cases) {
        GameWorld g;
        // Cutting 4 or 5 characters removes the word but keeps its slash, so
        // "DATA/screenshotR.png" becomes the data folder followed by "/screenshotR.png". A name
        // with neither prefix comes back unchanged.
        auto inFolders = [&](std::string s) {
            if (s.rfind("DATA/", 0) == 0) return g.svc.device.dataDir + s.substr(4);
            if (s.rfind("CACHE/", 0) == 0) return g.svc.device.cacheDir + s.substr(5);
            return s;
        };
        g.svc.device.platform = c.platform;
        g.boot();
        g.startGame();
        g.setBoard({"WB......", "........", "........", "........", "........", "........", "........", "........"});
        g.scanFor(true);
        g.tapCell(2);
        // The move, the computer's pass notice, then the second between the report and the
        // capture.
        g.run(0.75 + 1.0 + 1.0);
        EXPECT_EQ(g.shots.taken, (std::vector<std::string>{inFolders(c.captured)}));
        EXPECT_EQ(GmMng::resultShotPath(), inFolders(c.file));
    }
}

TEST(GameFlow, OpenedSquareHeldByTheComputerIsNotRecorded) {
    GameWorld g;
    g.boot();
    DataMng::openPoint[0][5] = 1;
    GmMng* gm = g.startGame();
    // After the tap white holds 0 to 2 and black only 5. Cells 3 and 4 between them are empty, so
    // neither side can turn anything and the game ends with 5 still black.
    g.setBoard({"WB...B..", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    g.tapCell(2);
    g.run(0.75 + 1.0);
    EXPECT_TRUE(gm->gameOver);
    // Cell 5 was already opened in the stored progress, yet the record holds just what the player
    // owns at the end of this game.
    EXPECT_EQ(GmMng::recOpenBox[5], 0);
    EXPECT_EQ(GmMng::recOpenBox[2], 1);
}

TEST(GameFlow, HintAndOpenedTints) {
    GameWorld g;
    // Zero switches a mode on, here both the hints for legal cells and the tint for opened ones.
    g.prefs.setInt("setPutMode", 0);
    g.prefs.setInt("setOpenMode", 0);
    g.boot();
    // At the start 20 is legal and opened, 29 and 43 are legal only, 21 and 0 are opened only, so
    // each mix of tints has a cell to show it.
    for (int n : {20, 21, 0}) DataMng::openPoint[2][n] = 1;
    GmMng* gm = g.startGame(2);
    const Color opened = gm->colors[0].toColor(), hint = gm->colors[1].toColor(), hintOpened = gm->colors[2].toColor();
    const Color white{1, 1, 1, 1};
    EXPECT_EQ(g.cell(20)->myRdr->color, hintOpened);
    EXPECT_EQ(g.cell(29)->myRdr->color, hint);
    EXPECT_EQ(g.cell(21)->myRdr->color, opened);
    EXPECT_EQ(g.cell(0)->myRdr->color, opened);

    g.tapCell(29);
    EXPECT_EQ(g.cell(29)->myRdr->color, white) << "the played cell ends white";
    EXPECT_EQ(g.cell(20)->myRdr->color, opened) << "hint gone, opened tint back";
    EXPECT_EQ(g.cell(43)->myRdr->color, white);
    EXPECT_EQ(g.cell(21)->myRdr->color, opened);

    // Stops after the computer has placed its stone but before the player's next scan, so the
    // colours saved below are those the scan starts from.
    g.run(0.75 + 0.5);
    Color before[64];
    for (int n = 0; n < 64; ++n) before[n] = g.cell(n)->myRdr->color;
    // Cell 21 is one of the computer's legal replies, over 28 to 35, so this cell may have just
    // received a stone.
    EXPECT_EQ(g.cell(21)->myRdr->color, opened) << "the computer's move changes no tint";
    g.run(0.75);
    for (int n : g.tappable()) {
        bool isOpened = DataMng::openPoint[2][n] == 1;
        EXPECT_EQ(g.cell(n)->myRdr->color, isOpened ? hintOpened : hint) << n;
    }
    // Outside the new legal list the scan must leave the colours exactly as they were.
    for (int n = 0; n < 64; ++n)
        if (!contains(g.tappable(), n)) EXPECT_EQ(g.cell(n)->myRdr->color, before[n]) << n;
}

// The hint setting is not written here, so hints stay off: cell 20 is legal and opened, yet shows
// the plain opened tint instead of the combined one.
TEST(GameFlow, HintsOffOnlyThePlayedCellChanges) {
    GameWorld g;
    g.prefs.setInt("setOpenMode", 0);
    g.boot();
    DataMng::openPoint[0][20] = 1;
    GmMng* gm = g.startGame();
    EXPECT_EQ(g.cell(20)->myRdr->color, gm->colors[0].toColor());
    g.tapCell(20);
    EXPECT_EQ(g.cell(20)->myRdr->color, (Color{1, 1, 1, 1}));
    g.run(2.0);
    // The 2 s reach the player's next scan, so cells that have just become legal are checked for
    // staying white too.
    for (int n = 0; n < 64; ++n)
        if (n != 20) EXPECT_EQ(g.cell(n)->myRdr->color, (Color{1, 1, 1, 1})) << n;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// The result adds 0 or 1, and stop events are not counted.
int flipPlays(GameWorld& g) {
    int n = 0;
    for (auto& e : g.audio.events) n += e.rfind("play sound/flip", 0) == 0;
    return n;
}

TEST(GameFlow, FlipSoundFollowsTheSoundSetting) {
    // Zero is sound on and one is sound off; the setting rules the flip as well as the music.
    for (int flag : {0, 1}) {
        GameWorld g;
        g.prefs.setInt("setBgmFlag", flag);
        g.boot();
        DataMng::mainBgm->play();
        g.startGame();
        EXPECT_FLOAT_EQ(DataMng::mainBgm->getVolume(), flag == 0 ? 0.6f : 1.0f);
        g.tapCell(20);
        // Longer than the 2 s round, so the computer's flip has been played as well as the
        // player's.
        g.run(2.5);
        if (flag == 0)
            EXPECT_GE(flipPlays(g), 2) << "the player's flip and the computer's";
        else
            EXPECT_EQ(flipPlays(g), 0);
        // With the sound off the game must not even send a stop for the flip.
        for (auto& e : g.audio.events)
            if (flag == 1) EXPECT_NE(e, "stop sound/flip");
    }
}

TEST(GameFlow, EverySecondGameStartsAfresh) {
    GameWorld g;
    g.boot();
    GmMng* first = g.startGame();
    g.setBoard({"WB......", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    g.tapCell(2);
    // The result screen comes 0.75 + 1.0 + 2.0 = 3.75 s after the tap.
    g.run(4.0);
    ASSERT_EQ(g.resultScreens(), 1);
    // Both the finished game and its result screen are removed by hand, and a frame is run before
    // the next game opens.
    g.world->destroy(&first->object());
    for (auto& r : g.world->roots())
        if (r->name() == "ResultScene") g.world->destroy(r.get());
    g.world->frame();
    GmMng* second = g.startGame(1);
    EXPECT_NE(second, nullptr);
    // Score, turn and pFlag belong to the class and outlive the first game's object, which ended
    // at 3 to 0, so starting a game has to set them again.
    EXPECT_EQ(GmMng::score, (std::array<int, 2>{2, 2}));
    EXPECT_TRUE(GmMng::turn);
    EXPECT_FALSE(GmMng::pFlag);
    EXPECT_EQ(g.board(), "......../......../......../...WB.../...BW.../......../......../........");
    EXPECT_EQ(g.tappable(), (std::vector<int>{20, 29, 34, 43}));
}

TEST(InGameMenu, AskGoOnOrGiveUp) {
    GameWorld g;
    g.boot();
    DataMng::openPoint[0][9] = 1;
    // A copy of the stored progress, compared after the give-up to show that an abandoned game
    // records nothing.
    auto progress = DataMng::openPoint;
    GmMng* gm = g.startGame();
    Object* panel = g.gameObj("InstGmObj");
    ASSERT_FALSE(panel->activeSelf());

    g.tap(g.gameObj("MenuBtn"));
    EXPECT_TRUE(panel->activeSelf());
    g.tap(g.gameObj("Board/Box20"));
    EXPECT_EQ(g.cell(20)->Stone, 0) << "the panel keeps the board from taking taps";
    // A second tap on the menu button must not work as a toggle; the panel stays until Yes or No
    // is chosen.
    g.tap(g.gameObj("MenuBtn"));
    EXPECT_TRUE(panel->activeSelf());
    g.tap(g.gameObj("InstGmObj/No"));
    EXPECT_FALSE(panel->activeSelf());
    g.tap(g.gameObj("Board/Box20"));
    EXPECT_EQ(g.cell(20)->Stone, 1) << "playing again";

    g.tap(g.gameObj("MenuBtn"));
    Object* root = &gm->object();
    // This reference reads as false once its object is destroyed, so it can still be tested after
    // Yes, when gm and root must no longer be used.
    ObjRef keep(root);
    g.tap(g.gameObj("InstGmObj/Yes"));
    // Longer than the 2 s from a game-over report to the result screen, so a wrongly started end
    // sequence would show up in the count below.
    g.run(3.0);
    EXPECT_FALSE(keep) << "the game screen is gone";
    EXPECT_EQ(g.resultScreens(), 0);
    EXPECT_EQ(DataMng::openPoint, progress);

    g.startGame();
    EXPECT_EQ(g.board(), "......../......../......../...WB.../...BW.../......../......../........");
}

TEST(InGameMenu, NoGivingUpOnceTheGameIsOver) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    g.setBoard({"WB......", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(true);
    g.tapCell(2);
    // Stops at the report, in the 2 s during which the finished board is still on screen and its
    // menu button can still be tapped.
    g.run(0.75 + 1.0);
    ASSERT_TRUE(gm->gameOver);
    g.tap(g.gameObj("MenuBtn"));
    EXPECT_FALSE(g.gameObj("InstGmObj")->activeSelf());
    g.run(2.0);
    EXPECT_EQ(g.resultScreens(), 1);
}

// The computer's move ends the game while the give-up panel is open: the panel closes at
// the game-over report, so the end screenshot a second later shows the board.
TEST(InGameMenu, GameOverClosesThePanelBeforeTheScreenshot) {
    GameWorld g;
    g.boot();
    GmMng* gm = g.startGame();
    // Black on 2 turns the white stone on 1, which leaves white nothing on the board, so neither
    // side can move again.
    g.setBoard({"BW......", "........", "........", "........", "........", "........", "........", "........"});
    g.scanFor(false);  // the computer's only move takes the player's last stone
    Object* panel = g.gameObj("InstGmObj");
    g.tap(g.gameObj("MenuBtn"));
    ASSERT_TRUE(panel->activeSelf());
    // Going frame by frame stops the clock at the report itself, which the checks before the
    // capture need. The limit of 600 frames, 10 s, makes a game that never ends fail the assertion
    // instead of hanging the test.
    for (int f = 0; f < 600 && !gm->gameOver; ++f) g.world->frame();
    ASSERT_TRUE(gm->gameOver);
    EXPECT_FALSE(panel->activeSelf()) << "closed at the game-over report";
    EXPECT_TRUE(g.shots.taken.empty()) << "before the capture";
    // Passes the capture at +1 s; the later run of 1.0 s reaches +2.1 s and so passes the opening
    // of the result screen.
    g.run(1.1);
    EXPECT_EQ(g.shots.taken.size(), 1u);
    EXPECT_FALSE(panel->activeSelf());
    g.run(1.0);
    EXPECT_EQ(g.resultScreens(), 1);
}

}  // namespace
}  // namespace tr::test
