#include "screens/HowtoMng.h"

#include "common/ClassStatics.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "screens/UiMng.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
int HowtoMng::pageNo = classStatic(HowtoMng::pageNo, 0);

TR_COMPONENT(HowtoMng) {
    c.field("TopTitle", &HowtoMng::TopTitle);
    c.field("TopSprite", &HowtoMng::TopSprite);
    c.field("PageBtn", &HowtoMng::PageBtn);
    c.field("BackSprite", &HowtoMng::BackSprite);
    c.field("HowtoCorner", &HowtoMng::HowtoCorner);
    c.field("FitHeight", &HowtoMng::FitHeight);
    c.field("FitBottom", &HowtoMng::FitBottom);
    c.field("Backdrop", &HowtoMng::Backdrop);
    c.method("PageCtr", &HowtoMng::PageCtr);
}

void HowtoMng::Awake() {
    // Every visit starts on the first page; the scene shows it as built.
    resetClassStatic(pageNo);
    builtPosition_ = object().transform.localPosition;
    builtScale_ = object().transform.localScale;
    if (Backdrop) builtBackdropScale_ = Backdrop->transform.localScale;
    if (auto* col = getComponent<BoxCollider2D>()) builtColliderSize_ = col->size, builtColliderOffset_ = col->offset;
    FitToView();
    placeCorner();
}

void HowtoMng::OnScreenResize() {
    object().transform.localPosition = builtPosition_;
    object().transform.localScale = builtScale_;
    if (Backdrop) Backdrop->transform.localScale = builtBackdropScale_;
    if (auto* col = getComponent<BoxCollider2D>()) col->size = builtColliderSize_, col->offset = builtColliderOffset_;
    FitToView();
    placeCorner();
}

void HowtoMng::placeCorner() {
    if (HowtoCorner && UiMng::mng && !UiMng::mng->HowtoScene.empty() && UiMng::mng->HowtoScene[0]) {
        Vec3 p = HowtoCorner->worldPosition();
        Vec3 a = UiMng::mng->HowtoScene[0]->worldPosition();
        HowtoCorner->setWorldPosition({a.x, a.y, p.z});
    }
}

void HowtoMng::FitToView() {
    if (FitHeight <= 0 || !UiMng::mng) return;
    // The view between the margins; the back button hangs from its top corner.
    const float top = UiMng::scrnHeight - UiMng::addTop / 100.0f;
    const float bottom = -UiMng::scrnHeight + UiMng::addBot / 100.0f;
    const float room = top - bottom;
    if (room >= FitHeight) return;
    const float s = room / FitHeight;
    object().transform.localScale = {s, s, 1};
    Vec3 p = object().worldPosition();
    p.y = bottom + FitBottom * s;
    object().setWorldPosition(p);
    // The backdrop and the collider that keeps taps off the menu beneath stay full-screen.
    if (Backdrop) Backdrop->transform.localScale = {1 / s, 1 / s, 1};
    if (auto* col = getComponent<BoxCollider2D>()) {
        col->size = {col->size.x / s, col->size.y / s};
        col->offset = {col->offset.x, -p.y / s};
    }
}

void HowtoMng::PageCtr(const std::string& btn) {
    if (btn == "Prev") --pageNo;
    else if (btn == "Next") ++pageNo;
    // A burst of taps before the buttons change can turn past either end: no page there.
    if (pageNo >= 0 && pageNo < kPages) {
        if (TopTitle) TopTitle->sprite = TopSprite[pageNo];
        if (auto* r = getComponent<SpriteRenderer>()) r->sprite = BackSprite[pageNo];
    }
    if (PageBtn[0]) PageBtn[0]->setActive(pageNo != 0);
    if (PageBtn[1]) PageBtn[1]->setActive(pageNo != kPages - 1);
}

}  // namespace tr
