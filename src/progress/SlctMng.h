// The stage select: sixteen stage tiles on two pages.
#pragma once

#include <string>
#include <vector>

#include "platform/Assets.h"
#include "platform/Component.h"

namespace tr {

class SlctMng : public Component {
public:
    static inline int pageNo = 0;  // the page shown

    // Set with the screen.
    std::vector<SpriteRef> BackSprite;  // background of each page
    std::vector<ObjRef> SlctObj;        // each page's tiles
    std::vector<ObjRef> PageBtn;        // [0] previous-page button, [1] next-page button

    void Awake() override;
    // btn is "Prev" or "Next".
    void PageCtr(const std::string& btn);
};

}  // namespace tr
