// The result screen over a stand-in game screen and the real stage select: counts,
// caption, the merge into the stage's progress, its sound, and the four buttons.
#include <algorithm>

#include "ProgressFixture.h"
#include "progress/ResultMng.h"

namespace tr::test {
namespace {

// Each test calls playedOn() to set up the finished game and then openResult(), which does the
// merge while the result opens. Tests that loop destroy what is left of the three scenes at the
// end of a pass, because the next pass overwrites the pointers.
class ResultTest : public ProgressFixture {
protected:
    // The stage select with a game over it, as the end of a game leaves them.
    void playedOn(int stage, int player, int opponent, const std::vector<int>& mine) {
        select = world->instantiate("scenes/SelectScene");
        game = world->createObject("GameScene");
        game->addComponent<BoxCollider2D>()->size = {6.4f, 14};
        // The result screen closes the game through this reference.
        ResultMng::GameScene = ObjRef(game);
        GmMng::stgNo = stage;
        // Index 0 is the player and index 1 the opponent.
        GmMng::score = {player, opponent};
        // The box is static and would otherwise carry the cells of an earlier pass into this
        // merge.
        GmMng::recOpenBox.fill(0);
        for (int c : mine) GmMng::recOpenBox[c] = 1;
        world->frame();
    }
    Object* openResult() {
        result = world->instantiate("scenes/ResultScene");
        world->frame();
        return result;
    }
    // Reads the store, not the flags in memory, so a merge that was never written shows up.
    std::string record(int stage) { return prefs->getString("recOpenPoint" + std::to_string(stage)); }
    int count(int stage) { return prefs->getInt("recOpenCnt" + std::to_string(stage)); }

    Object* select = nullptr;
    Object* game = nullptr;
    Object* result = nullptr;
};

// The range is half open: cells(5, 8) gives 5, 6 and 7, and equal bounds give an empty list.
std::vector<int> cells(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// The stored record holds exactly the given cells opened, in the stored format.
void expectRecord(const std::string& rec, int cnt, const std::vector<int>& open) {
    // Stops here on a wrong length, so the indexing below stays inside the text. Digits sit at
    // even offsets and commas at odd ones, and the last digit is at 126.
    ASSERT_EQ(rec.size(), 127u) << rec;
    for (int i = 0; i < 64; ++i) {
        char want = std::find(open.begin(), open.end(), i) != open.end() ? '1' : '0';
        EXPECT_EQ(rec[i * 2], want) << "cell " << i;
        if (i < 63) EXPECT_EQ(rec[i * 2 + 1], ',');
    }
    // cnt is the number of opened flags in the record, which can differ from the stage's stored
    // count.
    EXPECT_EQ(std::count(rec.begin(), rec.end(), '1'), cnt);
}

TEST_F(ResultTest, WinMergesShiftsTwoDigitGroupsAndShowsTheWinCaption) {
    playedOn(2, 40, 24, cells(0, 40));
    // Must exist before the result opens, since the merge writes its log line during the opening.
    LogCapture log;
    openResult();
    auto* mng = result->getComponent<ResultMng>();
    ASSERT_NE(mng, nullptr);

    EXPECT_FALSE(select->activeSelf());
    // ScrObjPosi holds where each count group stood before any shift. Both counts here have two
    // digits, so both groups end up 0.21 to the right of it.
    Vec3 start0 = mng->ScrObjPosi[0], start1 = mng->ScrObjPosi[1];
    EXPECT_NEAR(mng->ScrObj[0]->worldPosition().x, start0.x + 0.21f, 1e-5);
    EXPECT_NEAR(mng->ScrObj[1]->worldPosition().x, start1.x + 0.21f, 1e-5);
    EXPECT_FLOAT_EQ(mng->ScrObj[0]->worldPosition().y, start0.y);

    // Dig0 is the ones place and Dig1 the tens, so 40 shows 0 and 4, and 24 shows 4 and 2.
    EXPECT_EQ(renderer(result, "Panel/ScoreP/Dig0")->sprite, UiMng::bigNums[0]);
    EXPECT_EQ(renderer(result, "Panel/ScoreP/Dig1")->sprite, UiMng::bigNums[4]);
    EXPECT_EQ(renderer(result, "Panel/ScoreE/Dig0")->sprite, UiMng::bigNums[4]);
    EXPECT_EQ(renderer(result, "Panel/ScoreE/Dig1")->sprite, UiMng::bigNums[2]);
    EXPECT_EQ(mng->Index->sprite, sprite("art/result/win"));

    expectRecord(record(2), 40, cells(0, 40));
    EXPECT_EQ(count(2), 40);
    // Cells 0 to 39 were opened, so 39 is the last open one and 40 the first covered. The merge
    // has to update the flags in memory as well as the store.
    EXPECT_EQ(DataMng::openPoint[2][39], 1);
    EXPECT_EQ(DataMng::openPoint[2][40], 0);
    EXPECT_TRUE(log.contains("no: 2 cnt: 40  " + record(2))) << (log.lines.empty() ? "" : log.lines[0]);
    // Other stages are untouched.
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(count(3), 0);
}

// When the squares are kept: every finished game with "setSaveMode" 0, else only wins.
TEST_F(ResultTest, SaveModeDecidesWhichOutcomesAreStored) {
    struct Case {
        const char* what;
        int saveMode, player, opponent;
        bool stored;
        const char* caption;
    } cases[] = {
        {"draw, won games only", 1, 32, 32, false, "art/result/draw"},
        {"loss, won games only", 1, 20, 44, false, "art/result/lose"},
        {"draw, every game", 0, 32, 32, true, "art/result/draw"},
        {"loss, every game", 0, 20, 44, true, "art/result/lose"},
        {"win, every game", 0, 44, 20, true, "art/result/win"},
        {"win, a setting of 2 counts as won games only", 2, 44, 20, true, "art/result/win"},
        {"loss, a setting of 2 counts as won games only", 2, 20, 44, false, "art/result/lose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store outlives a pass, so the cells merged by the case before must be cleared.
        resetProgress();
        openFirst(5, 10);  // cells 0..9 opened before this game
        prefs->setInt("setSaveMode", c.saveMode);
        // The game's cells overlap the stored ones on 5 to 9. With 32 squares, 27 are new, and 10
        // + 27 gives 37, the same as 5 + 32. Adding the player's whole score would give 42 and
        // fail.
        playedOn(5, c.player, c.opponent, cells(5, 5 + c.player));
        LogCapture log;
        openResult();
        EXPECT_EQ(result->getComponent<ResultMng>()->Index->sprite, sprite(c.caption));
        if (c.stored) {
            int cnt = 5 + c.player;  // 0..9 before, 5..5+player now
            EXPECT_EQ(count(5), cnt);
            expectRecord(record(5), cnt, cells(0, cnt));
            EXPECT_EQ(log.count("no: 5 cnt: " + std::to_string(cnt) + "  " + record(5)), 1);
        } else {
            EXPECT_EQ(count(5), 10);
            expectRecord(record(5), 10, cells(0, 10));
            EXPECT_EQ(DataMng::openPoint[5][10], 0);
            // rfind with position 0 matches only at the start of the line, so this says that no
            // merge line was logged.
            for (auto& l : log.lines) EXPECT_NE(l.rfind("no: ", 0), 0u) << l;
        }
        world->destroy(result);
        world->destroy(select);
        world->destroy(game);
        world->frame();
    }
}

TEST_F(ResultTest, AWinOnAlreadyOpenedSquaresRewritesTheSameRecord) {
    openFirst(7, 50);
    std::string before = record(7);
    // Cells 10 to 49 all lie within the 0 to 49 already open, so nothing is new and the count
    // stays at 50.
    playedOn(7, 40, 24, cells(10, 50));
    openResult();
    EXPECT_EQ(count(7), 50);
    EXPECT_EQ(record(7), before);
}

TEST_F(ResultTest, AMergeToSixtyFourCompletesTheStage) {
    openFirst(15, 30);
    // The 34 cells from 30 to 63 are exactly the covered ones: 30 + 34 = 64.
    playedOn(15, 34, 30, cells(30, 64));
    openResult();
    EXPECT_EQ(count(15), 64);
    expectRecord(record(15), 64, cells(0, 64));
}

// A count with one place leaves its group where it is and blanks the tens.
TEST_F(ResultTest, CountPlacesAndGroupShift) {
    // The pairs 9 and 10 sit on either side of the change to two places, once for each group.
    // Their sum need not fill a board, as the result shows the scores as given.
    struct Case {
        int player, opponent;
        int ones0, tens0;  // -1 = blank
        bool moved0;
    } cases[] = {
        {0, 64, 0, -1, false},
        {64, 0, 4, 6, true},
        {9, 10, 9, -1, false},
        {10, 9, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        playedOn(0, c.player, c.opponent, {});
        openResult();
        auto* mng = result->getComponent<ResultMng>();
        SpriteRenderer* ones = renderer(result, "Panel/ScoreP/Dig0");
        SpriteRenderer* tens = renderer(result, "Panel/ScoreP/Dig1");
        EXPECT_EQ(ones->sprite, UiMng::bigNums[c.ones0]);
        if (c.tens0 < 0)
            EXPECT_FALSE(tens->sprite);
        else
            EXPECT_EQ(tens->sprite, UiMng::bigNums[c.tens0]);
        // Measured from the remembered start, so the check does not depend on where the template
        // puts the group.
        float dx = mng->ScrObj[0]->worldPosition().x - mng->ScrObjPosi[0].x;
        EXPECT_NEAR(dx, c.moved0 ? 0.21f : 0.0f, 1e-5);
        float dxE = mng->ScrObj[1]->worldPosition().x - mng->ScrObjPosi[1].x;
        EXPECT_NEAR(dxE, c.opponent >= 10 ? 0.21f : 0.0f, 1e-5);
        world->destroy(result);
        world->destroy(select);
        world->destroy(game);
        world->frame();
    }
}

// The merge adds the squares this game opens to the stored count, whatever the flags say,
// and keeps the count within 0..64; nothing recomputes it from the flags.
TEST_F(ResultTest, TheCountGoesOnFromTheStoredOneWithinItsBounds) {
    // The new count is the stored one, first brought within 0..64, plus the newly opened cells,
    // then limited to 64. With 63 stored, 58 flags open and all 64 cells played, 6 are new and 69
    // becomes 64. With -5 stored and 10 new cells the count is 10, although 20 flags are then
    // open.
    struct Case {
        const char* what;
        int storedCnt, openBefore;
        std::vector<int> mine;
        int cnt;
    } cases[] = {
        {"a count ahead of its flags is not lowered", 63, 58, cells(0, 40), 63},
        {"new squares add to a count ahead of its flags", 30, 10, cells(10, 20), 40},
        {"never past 64", 63, 58, cells(0, 64), 64},
        {"a count above 64 reads as 64", 99, 10, cells(10, 20), 64},
        {"the largest int reads as 64", 2147483647, 10, cells(10, 20), 64},
        {"a negative count reads as 0", -5, 10, cells(10, 20), 10},
        {"the smallest int reads as 0", -2147483647 - 1, 0, cells(0, 3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgress();
        openFirst(3, c.openBefore);
        // Has to follow openFirst(), which stores a count that matches the flags; this replaces it
        // with one that does not.
        prefs->setInt("recOpenCnt3", c.storedCnt);
        // The expected flags are the union of both sets. Cells already open are left out below,
        // because a duplicate would make the size larger than the number of ones in the record.
        std::vector<int> open = cells(0, c.openBefore);
        for (int i : c.mine)
            if (i >= c.openBefore) open.push_back(i);
        playedOn(3, 40, 24, c.mine);
        LogCapture log;
        openResult();
        EXPECT_EQ(count(3), c.cnt);
        // Checked against the flags and not c.cnt, as the record and the count are allowed to
        // differ.
        expectRecord(record(3), static_cast<int>(open.size()), open);
        EXPECT_TRUE(log.contains("no: 3 cnt: " + std::to_string(c.cnt) + "  " + record(3)));
        world->destroy(result);
        world->destroy(select);
        world->destroy(game);
        world->frame();
    }
}

TEST_F(ResultTest, AStageNumberOutsideTheStagesStoresNothing) {
    // 16 is the first number past the last stage. The game is a win, so the save mode would let it
    // be stored and only the stage number prevents it.
    playedOn(16, 40, 24, cells(0, 40));
    LogCapture log;
    openResult();
    EXPECT_FALSE(prefs->hasKey("recOpenCnt16"));
    EXPECT_FALSE(prefs->hasKey("recOpenPoint16"));
    EXPECT_TRUE(log.contains("no stage 16: nothing stored"));
    // The screen itself still opens with the right caption.
    EXPECT_EQ(result->getComponent<ResultMng>()->Index->sprite, sprite("art/result/win"));
}

TEST_F(ResultTest, ResultSoundFollowsTheSoundSetting) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        // In this setting 0 means sound on and 1 means sound off.
        prefs->setInt("setBgmFlag", flag);
        playedOn(0, 40, 24, {});
        // Emptied after the other scenes are set up, so the events counted come from opening the
        // result.
        audio.events.clear();
        openResult();
        bool played = std::count(audio.events.begin(), audio.events.end(), "play sound/result 1.00") == 1;
        EXPECT_EQ(played, flag == 0);
        world->destroy(result);
        world->destroy(select);
        world->destroy(game);
        world->frame();
    }
}

TEST_F(ResultTest, ClosingRestartsTheMainMusicOnlyWithSoundOn) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        AudioSource* bgm = music();
        bgm->play();
        bgm->setVolume(0);  // faded out by the end of the game
        prefs->setInt("setBgmFlag", flag);
        playedOn(0, 40, 24, {});
        openResult();
        // Taken after the result has opened, so the difference counts only what closing it starts.
        int plays = bgm->playCount;
        tap("MenuBtn");
        world->frame();
        EXPECT_EQ(bgm->playCount, plays + (flag == 0 ? 1 : 0));
        // The music was started above in both passes, so with sound off it must also have been
        // stopped by now.
        EXPECT_EQ(bgm->isPlaying(), flag == 0);
        if (flag == 0) EXPECT_FLOAT_EQ(bgm->getVolume(), 1.0f);
        // MenuBtn has already destroyed the game and the result, so those two pointers are stale
        // here; only the stage select and the music object are left to remove.
        world->destroy(select);
        world->destroy(&bgm->object());
        world->frame();
    }
}

TEST_F(ResultTest, MenuBtnShowsTheStageSelectAgainAndClosesGameAndResult) {
    // Sound is off, so closing has no main music to restart, and this test sets none up.
    prefs->setInt("setBgmFlag", 1);
    playedOn(1, 40, 24, cells(0, 12));
    openResult();
    // Taken while both objects are alive, since the raw pointers say nothing once they are
    // destroyed.
    ObjRef gameRef(game), resultRef(result);
    tap("MenuBtn");
    world->frame();
    EXPECT_FALSE(gameRef);
    EXPECT_FALSE(resultRef);
    ASSERT_TRUE(GmMng::SelectScene);
    EXPECT_TRUE(select->activeInHierarchy());
    // The tile of the stage just played shows the new squares.
    Object* tile = select->findChild("Page0/Stage1");
    // The stage select was built before the merge, so its tile must be brought up to date on its
    // return. Cells 0 to 11 are open, so Cover11 is hidden and Cover12 still shows.
    EXPECT_FALSE(tile->findChild("Covers/Cover11")->getComponent<SpriteRenderer>()->enabled);
    EXPECT_TRUE(tile->findChild("Covers/Cover12")->getComponent<SpriteRenderer>()->enabled);
    // The count of 12 is drawn with the small digits: the tens in Dig1, the ones in Dig0.
    EXPECT_EQ(tile->findChild("Digs/Dig1")->getComponent<SpriteRenderer>()->sprite, UiMng::smlNums[1]);
    EXPECT_EQ(tile->findChild("Digs/Dig0")->getComponent<SpriteRenderer>()->sprite, UiMng::smlNums[2]);
}

TEST_F(ResultTest, TopBtnClosesStageSelectGameAndResult) {
    Object* start = world->createObject("StartScene");  // lies under everything
    playedOn(0, 40, 24, {});
    openResult();
    // All three go with this button, whereas MenuBtn keeps the stage select.
    ObjRef sel(select), g(game), r(result);
    tap("TopBtn");
    world->frame();
    EXPECT_FALSE(sel);
    EXPECT_FALSE(g);
    EXPECT_FALSE(r);
    EXPECT_FALSE(GmMng::SelectScene);
    EXPECT_TRUE(start->activeInHierarchy());
}

// The size is asserted before the first entry is read, and on iPhone the tap must open nothing at
// all.
TEST_F(ResultTest, HalvernBtnOpensTheAppListExceptOnIPhone) {
    struct Case {
        Platform platform;
        size_t opened;
    } cases[] = {{Platform::Android, 1}, {Platform::IPhone, 0}, {Platform::Other, 1}};
    for (const Case& c : cases) {
        svc.device.platform = c.platform;
        opener.opened.clear();
        playedOn(0, 40, 24, {});
        openResult();
        tap("HalvernBtn");
        ASSERT_EQ(opener.opened.size(), c.opened);
        // The start of the address comes from the configured app list setting, which ends in a
        // slash; the button adds the page and the app's name.
        if (c.opened) EXPECT_EQ(opener.opened[0], "https://apps.example.com/applist/tamble.php?Name=tamble_reversi");
        EXPECT_TRUE(ObjRef(result)) << "the result screen stays";
        // This button closes nothing, so all three scenes are still there to be removed before the
        // next platform.
        world->destroy(result);
        world->destroy(select);
        world->destroy(game);
        world->frame();
    }
}

}  // namespace
}  // namespace tr::test
