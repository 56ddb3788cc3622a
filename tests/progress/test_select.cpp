// The stage select: tiles drawn from the progress, the two pages, the back button, the
// tiles that start a game and the completion buttons that open the viewer.
#include "ProgressFixture.h"
#include "progress/SlctMng.h"
#include "progress/SlctStgMng.h"

namespace tr::test {
namespace {

class SelectTest : public ProgressFixture {
protected:
    SelectTest() {
        // A stand-in game screen: these tests are about what the tile starts, not the game.
        world->assets().addTemplate("scenes/GameScene", Json::parse(R"({"name": "GameScene"})"));
    }
    Object* open() {
        select = world->instantiate("scenes/SelectScene");
        world->frame();
        return select;
    }
    Object* tile(int stage) {
        return select->findChild("Page" + std::to_string(stage / 8) + "/Stage" + std::to_string(stage));
    }
    int coversShown(int stage) {
        int n = 0;
        for (int i = 0; i < 64; ++i)
            n += tile(stage)->findChild("Covers/Cover" + std::to_string(i))->getComponent<SpriteRenderer>()->enabled;
        return n;
    }
    SpriteRef digit(int stage, int place) {
        return tile(stage)->findChild("Digs/Dig" + std::to_string(place))->getComponent<SpriteRenderer>()->sprite;
    }
    Object* compBtn(int stage) { return tile(stage)->findChild("CompBtn" + std::to_string(stage)); }

    Object* select = nullptr;
};

TEST_F(SelectTest, OpensOnPageZeroWithItsButtonsAndPublishesItself) {
    open();
    EXPECT_EQ(GmMng::SelectScene.get(), select);
    EXPECT_EQ(SlctMng::pageNo, 0);
    EXPECT_TRUE(select->findChild("Page0")->activeInHierarchy());
    EXPECT_FALSE(select->findChild("Page1")->activeInHierarchy());
    EXPECT_FALSE(select->findChild("PrevBtn")->activeInHierarchy());
    EXPECT_TRUE(select->findChild("NextBtn")->activeInHierarchy());
    for (int s = 0; s < 16; ++s) {
        ASSERT_NE(tile(s), nullptr) << s;
        EXPECT_EQ(tile(s)->getComponent<SlctStgMng>()->No, s);
        EXPECT_FALSE(compBtn(s)->getComponent<BoxCollider2D>()->enabled) << s;
    }
}

// Covers, count and completion button of one tile, by how many squares are open.
TEST_F(SelectTest, TileShowsItsProgress) {
    struct Case {
        int opened;
        int ones, tens;  // -1 = blank
        bool moved, complete;
    } cases[] = {
        {0, 0, -1, false, false},
        {9, 9, -1, false, false},
        {10, 0, 1, true, false},
        {12, 2, 1, true, false},
        {63, 3, 6, true, false},
        {64, 4, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        resetProgress();
        openFirst(3, c.opened);
        open();
        auto* stg = tile(3)->getComponent<SlctStgMng>();
        EXPECT_EQ(coversShown(3), 64 - c.opened);
        auto cover = [&](int i) {
            return tile(3)->findChild("Covers/Cover" + std::to_string(i))->getComponent<SpriteRenderer>()->enabled;
        };
        if (c.opened > 0) EXPECT_FALSE(cover(c.opened - 1));
        if (c.opened < 64) EXPECT_TRUE(cover(c.opened));
        EXPECT_EQ(digit(3, 0), UiMng::smlNums[c.ones]);
        if (c.tens < 0)
            EXPECT_FALSE(digit(3, 1));
        else
            EXPECT_EQ(digit(3, 1), UiMng::smlNums[c.tens]);
        Vec3 at = stg->DigsObj->worldPosition();
        Vec3 start{stg->DigsObjPosi.x - 0.04f, stg->DigsObjPosi.y, stg->DigsObjPosi.z};
        EXPECT_NEAR(at.x, c.moved ? stg->DigsObjPosi.x : start.x, 1e-5);
        EXPECT_EQ(compBtn(3)->getComponent<BoxCollider2D>()->enabled, c.complete);
        EXPECT_EQ(compBtn(3)->getComponent<SpriteRenderer>()->enabled, !c.complete);
        // The neighbours stay untouched.
        EXPECT_EQ(coversShown(2), 64);
        EXPECT_EQ(digit(2, 0), UiMng::smlNums[0]);
        world->destroy(select);
        world->frame();
    }
}

// Squares that merely touch leave hairlines of picture between them once the tile is
// scaled to the screen: each one overlaps its neighbours, and together they cover the
// thumbnail without spilling far past it.
TEST_F(SelectTest, CoverSquaresOverlapAndCoverTheThumbnail) {
    open();
    for (int stage : {0, 7}) {
        SCOPED_TRACE(stage);
        Object* t = tile(stage);
        auto box = [](Object* o) {
            auto* r = o->getComponent<SpriteRenderer>();
            Vec3 p = o->worldPosition(), s = o->worldScale();
            float w = r->sprite->width() * s.x, h = r->sprite->height() * s.y;
            return Rect{p.x - w / 2, p.y - h / 2, w, h};
        };
        Rect thumb = box(t->findChild("Thumb"));
        const float slack = 0.01f;  // a design pixel
        for (int i = 0; i < 64; ++i) {
            Rect c = box(t->findChild("Covers/Cover" + std::to_string(i)));
            int row = i / 8, col = i % 8;
            if (col < 7) {
                Rect right = box(t->findChild("Covers/Cover" + std::to_string(i + 1)));
                EXPECT_GT(c.x + c.w, right.x + 0.001f) << "cell " << i;
            }
            if (row < 7) {
                Rect below = box(t->findChild("Covers/Cover" + std::to_string(i + 8)));
                EXPECT_LT(c.y, below.y + below.h - 0.001f) << "cell " << i;
            }
            if (col == 0) {
                EXPECT_LE(c.x, thumb.x);
                EXPECT_GT(c.x, thumb.x - slack);
            }
            if (col == 7) {
                EXPECT_GE(c.x + c.w, thumb.x + thumb.w);
                EXPECT_LT(c.x + c.w, thumb.x + thumb.w + slack);
            }
            if (row == 0) {
                EXPECT_GE(c.y + c.h, thumb.y + thumb.h);
                EXPECT_LT(c.y + c.h, thumb.y + thumb.h + slack);
            }
            if (row == 7) {
                EXPECT_LE(c.y, thumb.y);
                EXPECT_GT(c.y, thumb.y - slack);
            }
        }
    }
}

// The count sits inside the frame's count box (72 x 40 design px centred at +102, -7 from
// the frame's centre, y down), clear of the "/64" printed under it, before and after the
// shift for two places.
TEST_F(SelectTest, CountDigitsStayInsideTheCountBox) {
    for (int opened : {9, 64}) {
        SCOPED_TRACE(opened);
        resetProgress();
        openFirst(1, opened);
        open();
        Object* t = tile(1);
        Vec3 origin = t->worldPosition(), scale = t->worldScale();
        for (int place = 0; place < (opened > 9 ? 2 : 1); ++place) {
            Object* d = t->findChild("Digs/Dig" + std::to_string(place));
            auto* r = d->getComponent<SpriteRenderer>();
            ASSERT_TRUE(r->sprite);
            // In the frame's own units, y up.
            float x = (d->worldPosition().x - origin.x) / scale.x, y = (d->worldPosition().y - origin.y) / scale.y;
            float w = r->sprite->width(), h = r->sprite->height();
            EXPECT_GE(x - w / 2, 1.02f - 0.36f) << "place " << place;
            EXPECT_LE(x + w / 2, 1.02f + 0.36f) << "place " << place;
            EXPECT_GE(y - h / 2, 0.07f - 0.20f) << "place " << place;
            EXPECT_LE(y + h / 2, 0.07f + 0.20f) << "place " << place;
        }
        world->destroy(select);
        world->frame();
    }
}

TEST_F(SelectTest, PageButtonsTurnPagesAndSwapThemselves) {
    open();
    tap("NextBtn");
    EXPECT_EQ(SlctMng::pageNo, 1);
    EXPECT_FALSE(select->findChild("Page0")->activeInHierarchy());
    EXPECT_TRUE(select->findChild("Page1")->activeInHierarchy());
    EXPECT_TRUE(select->findChild("PrevBtn")->activeInHierarchy());
    EXPECT_FALSE(select->findChild("NextBtn")->activeInHierarchy());
    EXPECT_EQ(select->getComponent<SpriteRenderer>()->sprite, sprite("art/select/background_1"));

    tap("PrevBtn");
    EXPECT_EQ(SlctMng::pageNo, 0);
    EXPECT_TRUE(select->findChild("Page0")->activeInHierarchy());
    EXPECT_FALSE(select->findChild("Page1")->activeInHierarchy());
    EXPECT_FALSE(select->findChild("PrevBtn")->activeInHierarchy());
    EXPECT_TRUE(select->findChild("NextBtn")->activeInHierarchy());
    EXPECT_EQ(select->getComponent<SpriteRenderer>()->sprite, sprite("art/select/background_0"));
}

TEST_F(SelectTest, PageCtrNeverLeavesThePages) {
    open();
    auto* mng = select->getComponent<SlctMng>();
    mng->PageCtr("Prev");  // nothing before page 0
    EXPECT_EQ(SlctMng::pageNo, 0);
    EXPECT_TRUE(select->findChild("Page0")->activeInHierarchy());
    mng->PageCtr("Next");
    mng->PageCtr("Next");  // nothing after page 1
    EXPECT_EQ(SlctMng::pageNo, 1);
    EXPECT_TRUE(select->findChild("Page1")->activeInHierarchy());
    mng->PageCtr("Sideways");
    EXPECT_EQ(SlctMng::pageNo, 1);
    EXPECT_TRUE(select->findChild("Page1")->activeInHierarchy());
}

// Page 1's tiles wake when page 1 shows; progress made meanwhile is what they show.
TEST_F(SelectTest, ATileOnPageOneRefreshesWhenItsPageShows) {
    open();
    openFirst(12, 5);
    EXPECT_FALSE(tile(12)->activeInHierarchy());
    tap("NextBtn");
    EXPECT_EQ(coversShown(12), 59);
    EXPECT_EQ(digit(12, 0), UiMng::smlNums[5]);
}

TEST_F(SelectTest, ATileStartsAGameOnItsStageAboveTheStageSelect) {
    open();
    tap("NextBtn");
    tapObject(tile(9));
    EXPECT_EQ(GmMng::stgNo, 9);
    Object* game = world->findLatest("GameScene");
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(select->activeInHierarchy());
    EXPECT_GT(game->serial(), select->serial());
}

// An incomplete stage's lock takes no taps: the tap goes to the tile.
TEST_F(SelectTest, TheLockOfAnIncompleteStageStartsAGame) {
    openFirst(4, 63);
    open();
    tapObject(compBtn(4));  // the collider is off; its box still says where to tap
    EXPECT_EQ(world->findLatest("CompScene"), nullptr);
    EXPECT_EQ(GmMng::stgNo, 4);
    EXPECT_NE(world->findLatest("GameScene"), nullptr);
}

TEST_F(SelectTest, TheCompletionButtonOpensTheViewerOnItsStage) {
    for (int stage : {0, 15}) {
        SCOPED_TRACE(stage);
        openFirst(stage, 64);
        open();
        if (stage >= 8) tap("NextBtn");
        tap("CompBtn" + std::to_string(stage));
        EXPECT_EQ(CompMng::No, stage);
        Object* viewer = world->findLatest("CompScene");
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(world->findLatest("GameScene"), nullptr);
        world->destroy(viewer);
        world->destroy(select);
        world->frame();
    }
}

TEST_F(SelectTest, BackBtnClosesTheWholeScreen) {
    Object* start = world->createObject("StartScene");
    open();
    ObjRef sel(select);
    tap("BackBtn");
    world->frame();
    EXPECT_FALSE(sel);
    EXPECT_FALSE(GmMng::SelectScene);
    EXPECT_TRUE(start->activeInHierarchy());
}

}  // namespace
}  // namespace tr::test
