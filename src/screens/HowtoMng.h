// The how-to screen: four pages, each a heading picture and a page picture, turned with
// a previous and a next button.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace tr {

class HowtoMng : public Component {
public:
    static inline int pageNo = 0;  // page shown, 0..3

    CompRef<SpriteRenderer> TopTitle;
    std::vector<SpriteRef> TopSprite;   // headings, by page
    std::vector<ObjRef> PageBtn;        // [0] previous, [1] next
    std::vector<SpriteRef> BackSprite;  // page pictures, by page, on this object's renderer
    ObjRef HowtoCorner;                 // the back button's group; follows the screen manager's anchor

    void Awake() override;
    // "Prev" or "Next" turns the page; anything else redraws the current one.
    void PageCtr(const std::string& btn);
};

}  // namespace tr
