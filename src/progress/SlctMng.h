// The stage select: sixteen stage tiles on two pages.
#pragma once

#include <array>
#include <string>

#include "platform/Assets.h"
#include "platform/Component.h"

namespace tr {

class SlctMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in SlctMng.cpp.
    static int pageNo;  // the page shown

    // Set with the screen.
    static constexpr int kPages = 2;
    std::array<SpriteRef, kPages> BackSprite;  // background of each page
    std::array<ObjRef, kPages> SlctObj;        // each page's tiles
    std::array<ObjRef, 2> PageBtn;             // [0] previous-page button, [1] next-page button

    void Awake() override;
    // btn is "Prev" or "Next".
    void PageCtr(const std::string& btn);
};

}  // namespace tr
