/*
 * Keeps a stage tile in step with the opened squares held by DataMng and starts the game when
 * tapped. Awake notes where the digit group stands for one digit and for two; OnEnable then lifts
 * covers, arms the completion button and draws the count. A tap hands the stage over in
 * GmMng::stgNo before the game screen is created.
 */
#include "progress/SlctStgMng.h"

#include "common/DataMng.h"
#include "game/GmMng.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "screens/Functions.h"
#include "screens/UiMng.h"

namespace tr {

TR_COMPONENT(SlctStgMng) {
    c.field("No", &SlctStgMng::No);
    c.field("GameScene", &SlctStgMng::GameScene);
    c.field("boxes", &SlctStgMng::boxes);
    c.field("CompBtn", &SlctStgMng::CompBtn);
    c.field("DigsObj", &SlctStgMng::DigsObj);
    c.field("DigsObjPosi", &SlctStgMng::DigsObjPosi);
    c.field("Digs", &SlctStgMng::Digs);
}

void SlctStgMng::Awake() {
    if (Object* g = DigsObj.get()) {
        digsBuilt_ = g->transform.localPosition;
        Vec3 p = g->worldPosition();
        DigsObjPosi = {p.x + 0.04f, p.y, p.z};
    }
}

void SlctStgMng::OnEnable() {
    if (No < 0 || No >= static_cast<int>(DataMng::openPoint.size())) {
        logLine("no stage " + std::to_string(No) + " for a tile");
        return;
    }
    const std::vector<int>& row = DataMng::openPoint[No];
    // Covers are only switched off here, never back on; the shorter of the two lists ends the
    // loop.
    for (size_t i = 0; i < boxes.size() && i < row.size(); ++i)
        if (row[i] == 1)
            if (SpriteRenderer* cover = boxes[i].get()) cover->enabled = false;

    int cnt = DataMng::OpenCnt(No);
    if (cnt == kCellCount)
        if (Object* btn = CompBtn.get()) {
            if (auto* img = btn->getComponent<SpriteRenderer>()) img->enabled = false;
            if (auto* col = btn->getComponent<BoxCollider2D>()) col->enabled = true;
        }
    // A count of 9 stays at the built position, 10 moves the group right by 0.04.
    if (cnt > 9)
        if (Object* g = DigsObj.get()) {
            g->setWorldPosition(DigsObjPosi);
            digsMoved_ = true;
        }
    Functions::DispNumber(cnt, 2, Digs, {}, UiMng::smlNums);
}

void SlctStgMng::OnScreenResize() {
    Object* g = DigsObj.get();
    if (!g) return;
    // Back to the built position before measuring: the group may already be shifted, and each
    // resize would otherwise add another 0.04.
    g->transform.localPosition = digsBuilt_;
    Vec3 p = g->worldPosition();
    DigsObjPosi = {p.x + 0.04f, p.y, p.z};
    if (digsMoved_) g->setWorldPosition(DigsObjPosi);
}

void SlctStgMng::OnTap() {
    GmMng::stgNo = No;
    if (GameScene) world().instantiate(GameScene.name);
}

}  // namespace tr
