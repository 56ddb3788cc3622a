#include "screens/HowtoMng.h"

#include "screens/UiMng.h"

namespace tr {

TR_COMPONENT(HowtoMng) {
    c.field("TopTitle", &HowtoMng::TopTitle);
    c.field("TopSprite", &HowtoMng::TopSprite);
    c.field("PageBtn", &HowtoMng::PageBtn);
    c.field("BackSprite", &HowtoMng::BackSprite);
    c.field("HowtoCorner", &HowtoMng::HowtoCorner);
    c.method("PageCtr", &HowtoMng::PageCtr);
}

void HowtoMng::Awake() {
    // Every visit starts on the first page; the scene shows it as built.
    pageNo = 0;
    if (HowtoCorner && UiMng::mng && !UiMng::mng->HowtoScene.empty() && UiMng::mng->HowtoScene[0]) {
        Vec3 p = HowtoCorner->worldPosition();
        Vec3 a = UiMng::mng->HowtoScene[0]->worldPosition();
        HowtoCorner->setWorldPosition({a.x, a.y, p.z});
    }
}

void HowtoMng::PageCtr(const std::string& btn) {
    if (btn == "Prev") --pageNo;
    else if (btn == "Next") ++pageNo;
    const size_t i = static_cast<size_t>(pageNo);
    if (pageNo >= 0) {
        if (TopTitle && i < TopSprite.size()) TopTitle->sprite = TopSprite[i];
        if (auto* r = getComponent<SpriteRenderer>(); r && i < BackSprite.size()) r->sprite = BackSprite[i];
    }
    if (PageBtn.size() > 0 && PageBtn[0]) PageBtn[0]->setActive(pageNo != 0);
    if (PageBtn.size() > 1 && PageBtn[1]) PageBtn[1]->setActive(pageNo != 3);
}

}  // namespace tr
