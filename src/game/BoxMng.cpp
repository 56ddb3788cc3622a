/*
 * Takes one cell of the board through each turn. A scan (InstCheck) tells the manager whether the
 * side to move may play here and adds the cell's stone to the score; a tap or the manager's
 * EnemyInst message then sets the stone, and TurnCheck gives its code to the stones it closes.
 * After the animation time Change calls GmMng::Init, which starts the next scan. The side is read
 * from the shared GmMng::turn, so Stone and that flag must agree when TurnCheck runs.
 */
#include "game/BoxMng.h"

#include <functional>

#include "common/DataMng.h"
#include "common/Helpers.h"
#include "common/PrefKeys.h"
#include "game/GmMng.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Routine.h"
#include "platform/Services.h"
#include "platform/Tween.h"

namespace tr {

// startRoutine and the manager's sendMessage find these members by the quoted names, so a renamed
// one has to be changed at those calls too.
TR_COMPONENT(BoxMng) {
    c.field("manage", &BoxMng::manage);
    c.field("OpenSound", &BoxMng::OpenSound);
    c.field("StnSprite", &BoxMng::StnSprite);
    c.field("Stone", &BoxMng::Stone);
    c.field("t", &BoxMng::t);
    c.method("first", &BoxMng::first);
    c.method("InstCheck", &BoxMng::InstCheck);
    c.method("EnemyInst", &BoxMng::EnemyInst);
    c.method("TurnCheck", &BoxMng::TurnCheck);
    c.method("LastOpenCheck", &BoxMng::LastOpenCheck);
    c.routine("Change", &BoxMng::Change);
    c.routine("StoneTurnCtr", &BoxMng::StoneTurnCtr);
}

namespace {

bool openedSquare(int cell) {
    const auto& open = DataMng::openPoint;
    int st = GmMng::stgNo;
    return st >= 0 && st < static_cast<int>(open.size()) && cell >= 0 && cell < static_cast<int>(open[st].size()) &&
           open[st][cell] == 1;
}

// "Box12" -> 12; -1 when the rest of the name is not a plain decimal number.
int cellNumber(const std::string& name) {
    // "Box" is dropped wherever it stands in the name: "Box1Box2" leaves "12" and gives 12.
    std::string digits;
    for (size_t i = 0; i < name.size();) {
        if (name.compare(i, 3, "Box") == 0)
            i += 3;
        else
            digits += name[i++];
    }
    return parseInt(digits).value_or(-1);
}

constexpr Color kWhite{1, 1, 1, 1};

}  // namespace

void BoxMng::first() {
    No = cellNumber(object().name());
    if (No < 0) logLine("BoxMng: the cell name " + object().name() + " holds no cell number");

    // The cells of this board by number: objects named "Box" + n under this screen.
    std::array<Object*, kCellCount> cells{};
    std::function<void(Object&)> walk = [&](Object& o) {
        const std::string& nm = o.name();
        if (nm.size() > 3 && nm.compare(0, 3, "Box") == 0) {
            const int n = parseInt(std::string_view(nm).substr(3)).value_or(-1);
            // The name must match its number exactly, so "Box07" is passed over; of two objects
            // with one name, the first met in the walk keeps the slot.
            if (n >= 0 && n < kCellCount && nm == "Box" + std::to_string(n) && !cells[n])
                cells[n] = &o;
        }
        for (auto& ch : o.children()) walk(*ch);
    };
    walk(*object().root());

    const float x = object().worldPosition().x;
    struct Dir {
        Ray* ray;
        int step;
        int side;  // -1: must lie to the left, +1: to the right, 0: no x test
    };
    const Dir dirs[8] = {{&jointBoxCT, -8, 0}, {&jointBoxCB, 8, 0},  {&jointBoxCL, -1, -1}, {&jointBoxCR, 1, 1},
                         {&jointBoxTL, -9, -1}, {&jointBoxTR, -7, 1}, {&jointBoxBL, 7, -1},  {&jointBoxBR, 9, 1}};
    for (const Dir& d : dirs) {
        for (int k = 0; k < 7; ++k) {
            int n = No + d.step * (k + 1);
            if (No < 0 || n < 0 || n >= kCellCount || !cells[n]) continue;
            float cx = cells[n]->worldPosition().x;
            // A number that wrapped into another row lies on the wrong side.
            if (d.side < 0 && !(cx < x)) continue;
            // From cell 7 a step to the right gives 8, the left end of the next row, with a
            // smaller x. Seven steps at most never get back to the starting column, so a wrapped
            // number always fails this test.
            if (d.side > 0 && !(cx > x)) continue;
            (*d.ray)[k] = CompRef<BoxMng>(cells[n]->getComponent<BoxMng>());
        }
    }
}

void BoxMng::setTint(const Color& c) {
    if (myRdr) myRdr->color = c;
}

void BoxMng::showStone() {
    if (myRdr && Stone >= 0 && Stone < 3) myRdr->sprite = StnSprite[Stone];
}

void BoxMng::Awake() {
    myRdr = getComponent<SpriteRenderer>();
    myCol = getComponent<BoxCollider2D>();
    first();

    const Ray* rays[8] = {&jointBoxCT, &jointBoxCB, &jointBoxCL, &jointBoxCR,
                          &jointBoxTL, &jointBoxTR, &jointBoxBL, &jointBoxBR};
    for (int d = 0; d < 8; ++d)
        for (int k = 0; k < 7; ++k) jointBox[d][k] = (*rays[d])[k];

    GmMng* m = manage.get();
    const bool showOpened = pref::setOpenMode.get() == 0;
    const bool opened = showOpened && openedSquare(No);
    if (m) {
        if (opened) setTint(m->colors[0].toColor());
        // The player's legal cells in the opening position, set without a scan: with the player on
        // 27 and 36, a stone on 20 closes 28 against 36, and 29, 34 and 43 work the same way.
        if (pref::setPutMode.get() == 0 && (No == 20 || No == 29 || No == 34 || No == 43))
            setTint((opened ? m->colors[2] : m->colors[1]).toColor());
    }
}

void BoxMng::InstCheck() {
    GmMng* m = manage.get();
    if (myCol) myCol->enabled = false;
    if (Stone == 0 && m) {
        const Board board = m->board();
        if (GmMng::turn) {
            if (board.legal(No, kPlayerStone)) {
                if (myCol) myCol->enabled = true;
                if (pref::setPutMode.get() == 0) {
                    bool onOpened = pref::setOpenMode.get() == 0 && openedSquare(No);
                    setTint((onOpened ? m->colors[2] : m->colors[1]).toColor());
                }
                GmMng::pFlag = true;
            }
        } else if (board.legal(No, kComputerStone)) {
            // Leaves a trailing comma, as in "19,21,37,", which EnemyAI2 cuts off.
            m->enemyBox += std::to_string(No) + ",";
        }
    }
    if (Stone == 1) ++GmMng::score[0];
    if (Stone == 2) ++GmMng::score[1];
    // Has to come last: the 64th call decides the turn from score, pFlag and enemyBox, and this
    // cell's share must be in them by then.
    if (m) m->SetCtr();
}

void BoxMng::OnTap() {
    GmMng* m = manage.get();
    // One move per turn: a second tap before the next scan (a burst of touches on several
    // legal cells) is refused.
    if (!m || m->moveTaken || !GmMng::turn || Stone != 0) return;
    // After a scan an enabled collider stands for a legal cell; the rules are not asked again
    // here.
    if (myCol && !myCol->enabled) return;
    m->moveTaken = true;

    if (myCol) myCol->enabled = false;
    Stone = 1;
    showStone();
    // With hints on, ColorCtr first clears them from the whole board and then calls TurnCheck
    // itself.
    if (pref::setPutMode.get() != 0)
        TurnCheck();
    else
        m->ColorCtr(&object());
}

void BoxMng::EnemyInst() {
    Stone = 2;
    showStone();
    TurnCheck();
}

// The caller has set Stone already. flips() works on a copy of the board taken before the loop, so
// changing cells inside it cannot alter the list. A first stone of the player on 20 turns just 28.
void BoxMng::TurnCheck() {
    int own = kComputerStone;
    if (GmMng::turn) {
        own = kPlayerStone;
        setTint(kWhite);
    }

    // Every stone of the move is final before the animations start; they only show it.
    if (GmMng* m = manage.get()) {
        for (int n : m->board().flips(No, own)) {
            BoxMng* cell = m->box(n);
            if (!cell) continue;
            cell->Stone = Stone;
            cell->startRoutine("StoneTurnCtr");
        }
    }
    startRoutine("Change");
}

Routine BoxMng::Change() {
    // With t at 0.5 this is 0.75 seconds, the same wait as in StoneTurnCtr; a smaller t would
    // start the next scan while stones are still turning.
    co_await seconds(1.5 * t);
    if (GmMng* m = manage.get()) m->Init();
}

Routine BoxMng::StoneTurnCtr() {
    double target = 0;
    if (Stone != 1) {
        // The computer's stone grows out of a vertical line.
        object().transform.localScale = {0, 1, 1};
        showStone();
        target = 1;
    }
    if (pref::setBgmFlag.get() == 0 && OpenSound && !OpenSound->isPlaying()) OpenSound->play();
    scaleTo(object(), {{"x", target}, {"time", 0.5}, {"easeType", "linear"}});
    co_await seconds(0.75);
    if (pref::setBgmFlag.get() == 0 && OpenSound && OpenSound->isPlaying()) OpenSound->stop();
    showStone();
}

void BoxMng::LastOpenCheck() {
    // SetCtr has zeroed recOpenBox before this, so only the player's cells need writing.
    if (Stone == 1 && No >= 0 && No < kCellCount) GmMng::recOpenBox[No] = 1;
    if (GmMng* m = manage.get()) m->OpenCntCtr();
}

}  // namespace tr
