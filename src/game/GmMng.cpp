/*
 * Runs a game turn by turn. Init changes sides and scans the 64 cells, each of which reports back
 * through SetCtr; the last report shows the score and then waits for the player, starts EnemyAI2,
 * passes the turn or ends the game. A move leads back to Init after the cell's own delay. At the
 * end the same counter, setCnt, counts a second round of reports through OpenCntCtr, and EndCtr
 * takes the result picture and brings up the result screen. Both rounds need all 64 cells present,
 * since a missing one never reports.
 */
#include "game/GmMng.h"

#include "common/ClassStatics.h"
#include "common/DataMng.h"
#include "common/Helpers.h"
#include "common/PrefKeys.h"
#include "game/BoxMng.h"
#include "game/Opponent.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Screenshot.h"
#include "platform/Services.h"
#include "platform/Tween.h"
#include "platform/World.h"
#include "progress/ResultMng.h"
#include "screens/Functions.h"
#include "screens/GmMenu.h"
#include "screens/UiMng.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
std::array<int, 2> GmMng::score = classStatic(GmMng::score, {2, 2});
std::array<int, kCellCount> GmMng::recOpenBox = classStatic(GmMng::recOpenBox, {});
int GmMng::stgNo = classStatic(GmMng::stgNo, 0);
bool GmMng::turn = classStatic(GmMng::turn, true);
bool GmMng::pFlag = classStatic(GmMng::pFlag, false);
ObjRef GmMng::SelectScene = classStatic(GmMng::SelectScene, {});
CompRef<GmMng> GmMng::mng = classStatic(GmMng::mng, {});

TR_COMPONENT(GmMng) {
    c.field("ResultScene", &GmMng::ResultScene);
    c.field("TambleObj", &GmMng::TambleObj);
    c.field("Tambles", &GmMng::Tambles);
    c.field("InfoBoard", &GmMng::InfoBoard);
    c.field("InfoText", &GmMng::InfoText);
    c.field("InfoSprite", &GmMng::InfoSprite);
    c.field("TurnObj", &GmMng::TurnObj);
    c.field("TurnSprite", &GmMng::TurnSprite);
    c.field("BackImage", &GmMng::BackImage);
    c.field("Boxes", &GmMng::Boxes);
    c.field("ScrObj", &GmMng::ScrObj);
    c.field("ScrDigsP", &GmMng::ScrDigsP);
    c.field("ScrDigsE", &GmMng::ScrDigsE);
    c.field("colors", &GmMng::colors);
    c.method("Init", &GmMng::Init);
    c.method("SetCtr", &GmMng::SetCtr);
    c.method("OpenCntCtr", &GmMng::OpenCntCtr);
    c.routine("EnemyAI2", &GmMng::EnemyAI2);
    c.routine("EndCtr", &GmMng::EndCtr);
}

namespace {

int decimalLength(int v) { return static_cast<int>(std::to_string(v).size()); }

}  // namespace

GmMng::GmMng() : EvaluatN(strengthOneTable()), EvaluatH(strengthTwoTable()) {}

void GmMng::Awake() {
    mng = this;
    for (int i = 0; i < kCellCount; ++i) cells_[i] = Boxes[i] ? Boxes[i]->getComponent<BoxMng>() : nullptr;

    if (pref::setBgmFlag.get() == 0 && DataMng::mainBgm) DataMng::mainBgm->setVolume(0.6f);
    setCnt = 0;
    if (BackImage) {
        SpriteRef pic = world().assets().resourceSprite(std::to_string(stgNo));
        if (!pic) logLine("GmMng: no stage picture resources/" + std::to_string(stgNo));
        if (auto* r = BackImage->getComponent<SpriteRenderer>()) r->sprite = pic;
    }
    Lv = pref::setStageLv.get();
    // The home positions are kept because showScore shifts from them each time; shifting from the
    // current place would add up.
    for (int k = 0; k < 2; ++k)
        if (ScrObj[k]) ScrObjPosi[k] = ScrObj[k]->transform.localPosition;
    // score goes back to 2 each, the opening stones, and turn to true, so the player moves first.
    // stgNo and recOpenBox are not reset here; the stage picture above has just used stgNo.
    resetClassStatic(score);
    randomTamble();
    resetClassStatic(turn);
    resetClassStatic(pFlag);
    enemyBox.clear();
    moveTaken = false;
    gameOver = false;
}

void GmMng::OnDestroy() {}

Board GmMng::board() const {
    Board b;
    for (int n = 0; n < kCellCount; ++n)
        if (const BoxMng* c = box(n)) b.set(n, c->Stone);
    return b;
}

BoxMng* GmMng::box(int n) const {
    if (n < 0 || n >= kCellCount) return nullptr;
    return cells_[n].get();
}

void GmMng::randomTamble() {
    if (!TambleObj || Tambles.empty()) return;
    // The upper bound is exclusive, so the index stays within Tambles.
    if (auto* r = TambleObj->getComponent<SpriteRenderer>())
        r->sprite = Tambles[randomRange(0, static_cast<int>(Tambles.size()))];
}

void GmMng::showNotice(int which) {
    if (InfoText) InfoText->sprite = InfoSprite[which];
    if (InfoBoard) InfoBoard->setActive(true);
}

void GmMng::Init() {
    setCnt = 0;
    score = {0, 0};
    turn = !turn;
    if (TurnObj) TurnObj->sprite = nullptr;
    if (InfoBoard && InfoBoard->activeSelf()) {
        InfoBoard->setActive(false);
        randomTamble();
        if (TambleObj) TambleObj->setActive(true);
    }
    // Only the side about to be scanned loses its old result. The other side's stays, and SetCtr
    // needs it to tell one pass from two in a row.
    if (turn)
        pFlag = false;
    else
        enemyBox.clear();
    moveTaken = false;
    // The 64th InstCheck runs SetCtr's decision inside this loop, so everything it reads, turn
    // included, must be set above.
    for (int i = 0; i < kCellCount; ++i)
        if (BoxMng* b = box(i)) b->InstCheck();
}

void GmMng::showScore() {
    for (int k = 0; k < 2; ++k) {
        if (!ScrObj[k]) continue;
        Vec3 p = ScrObjPosi[k];
        // Two digits sit to the right of where one digit stands, so the pair stays centred.
        if (decimalLength(score[k]) != 1) p.x += 0.18f;
        ScrObj[k]->transform.localPosition = p;
    }
    Functions::DispNumber(score[0], 2, ScrDigsP, {}, UiMng::bigNums);
    Functions::DispNumber(score[1], 2, ScrDigsE, {}, UiMng::bigNums);
}

void GmMng::SetCtr() {
    if (++setCnt != kCellCount) return;
    showScore();

    // pFlag and enemyBox come from the last two scans. If the player has no move but enemyBox
    // still holds "19,26", it is a pass; if the computer's next scan finds none either, both are
    // empty and the game ends.
    if ((!pFlag && enemyBox.empty()) || score[0] + score[1] == kCellCount) {
        if (TurnObj) TurnObj->sprite = nullptr;
        if (TambleObj) TambleObj->setActive(false);
        showNotice(1);
        gameOver = true;
        GmMenu::GameOver(object());
        // LastOpenCheck counts the cells again with setCnt, so this must be back at 0 before the
        // loop, and the squares of the game before must be cleared from recOpenBox.
        setCnt = 0;
        recOpenBox.fill(0);
        for (int i = 0; i < kCellCount; ++i)
            if (BoxMng* b = box(i)) b->LastOpenCheck();
        return;
    }

    if (turn) {
        if (TurnObj) TurnObj->sprite = TurnSprite[0];
        if (!pFlag) {
            if (TambleObj) TambleObj->setActive(false);
            showNotice(0);
            // Init changes sides again, so the turn goes to the computer once the notice has stood
            // for a second.
            invoke("Init", 1.0);
            logLine("Now");
        }
        return;
    }

    if (TurnObj) TurnObj->sprite = TurnSprite[1];
    if (!enemyBox.empty()) {
        startRoutine("EnemyAI2");
    } else {
        if (TambleObj) TambleObj->setActive(false);
        showNotice(0);
        invoke("Init", 1.0);
    }
}

void GmMng::ColorCtr(Object* go) {
    bool showOpened = pref::setOpenMode.get() == 0;
    const auto& open = DataMng::openPoint;
    bool stageOk = stgNo >= 0 && stgNo < static_cast<int>(open.size());
    for (int i = 0; i < kCellCount; ++i) {
        BoxMng* b = box(i);
        if (!b) continue;
        if (showOpened && stageOk && b->No >= 0 && b->No < kCellCount && open[stgNo][b->No] == 1)
            b->setTint(colors[0].toColor());
        else
            b->setTint(Color{1, 1, 1, 1});
    }
    if (!go) return;
    // Comes after the repaint, so that the white tint TurnCheck gives the played cell stands, even
    // on an opened square.
    if (auto* b = go->getComponent<BoxMng>()) b->TurnCheck();
}

Routine GmMng::EnemyAI2() {
    co_await seconds(0.5);
    if (!enemyBox.empty()) enemyBox.pop_back();

    std::vector<int> a;
    for (std::string_view piece : splitList(enemyBox, ','))
        if (auto v = parseInt(piece)) a.push_back(*v);
    if (a.empty()) {
        logLine("EnemyAI2: no candidate in \"" + enemyBox + "\"");
        co_return;
    }

    // Any Lv but 1 and 2 plays at random. After a first stone on 20 the candidates are 19, 21 and
    // 37, and both tables take 21, whose row comes before that of 19 and 37.
    const PriorityTable* table = Lv == 1 ? &EvaluatN : Lv == 2 ? &EvaluatH : nullptr;
    const MoveChoice choice = chooseMove(std::move(a), table, randomRange);
    // A random choice has fromTable false as well, so this line is normal at such a level.
    if (!choice.fromTable) logLine("Null !! " + enemyBox);

    const int target = choice.cell;
    if (target >= 0 && target < kCellCount && Boxes[target])
        world().sendMessage(Boxes[target].get(), "EnemyInst");
}

void GmMng::OpenCntCtr() {
    if (++setCnt == kCellCount) startRoutine("EndCtr");
}

// Must lead to the same file as resultShotPath(), since the result share takes the picture from
// there.
std::string GmMng::resultShotName() {
    switch (services().device.platform) {
        case Platform::Android: return "screenshotR.png";
        case Platform::IPhone: return "../Library/Caches/screenshotR.png";
        default: return resultShotPath();
    }
}

std::string GmMng::resultShotPath() {
    const auto& d = services().device;
    const std::string& dir = d.platform == Platform::IPhone ? d.cacheDir : d.dataDir;
    return dir.empty() ? std::string("screenshotR.png") : dir + "/screenshotR.png";
}

Routine GmMng::EndCtr() {
    ResultMng::GameScene = ObjRef(&object());
    co_await seconds(1.0);

    showNotice(2);
    // Asked for once the final notice is set and a second before the result screen is created.
    services().screenshots->capture(resultShotName());
    if (Object* bgm = DataMng::mainBgmObj.get())
        audioTo(*bgm, {{"volume", 0.0}, {"time", 1.0}, {"easeType", "linear"}});

    co_await seconds(1.0);
    if (ResultScene)
        world().instantiate(ResultScene.name);
    else
        logLine("GmMng: no result screen template set");
}

}  // namespace tr
