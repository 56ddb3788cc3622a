#include "progress/SlctMng.h"

#include "common/ClassStatics.h"
#include "game/GmMng.h"
#include "platform/Reflect.h"
#include "platform/Render.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
int SlctMng::pageNo = classStatic(SlctMng::pageNo, 0);

TR_COMPONENT(SlctMng) {
    c.field("BackSprite", &SlctMng::BackSprite);
    c.field("SlctObj", &SlctMng::SlctObj);
    c.field("PageBtn", &SlctMng::PageBtn);
    c.method("PageCtr", &SlctMng::PageCtr);
}

void SlctMng::Awake() {
    GmMng::SelectScene = ObjRef(&object());
    resetClassStatic(pageNo);
}

void SlctMng::PageCtr(const std::string& btn) {
    int next = pageNo + (btn == "Prev" ? -1 : btn == "Next" ? 1 : 0);
    // Only one of the two page buttons shows on each page, so this stays in range; a burst
    // of taps landing before the buttons swap must not run off the page list.
    if (next < 0 || next >= kPages) return;

    if (Object* page = SlctObj[pageNo].get()) page->setActive(false);
    pageNo = next;
    if (auto* bg = getComponent<SpriteRenderer>()) bg->sprite = BackSprite[pageNo];
    if (Object* page = SlctObj[pageNo].get()) page->setActive(true);

    if (Object* prev = PageBtn[0].get()) prev->setActive(pageNo == 1);
    if (Object* nextBtn = PageBtn[1].get()) nextBtn->setActive(pageNo == 0);
}

}  // namespace tr
