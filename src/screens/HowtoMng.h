// The how-to screen: four pages, each a heading picture and a page picture, turned with
// a previous and a next button.
#pragma once

#include <array>

#include "platform/Render.h"

namespace tr {

class HowtoMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in HowtoMng.cpp.
    static int pageNo;  // page shown, 0..3

    CompRef<SpriteRenderer> TopTitle;
    static constexpr int kPages = 4;
    std::array<SpriteRef, kPages> TopSprite;   // headings, by page
    std::array<ObjRef, 2> PageBtn;             // [0] previous, [1] next
    std::array<SpriteRef, kPages> BackSprite;  // page pictures, by page, on this object's renderer
    ObjRef HowtoCorner;                 // the back button's group; follows the screen manager's anchor
    // Fitting short screens: the height the layout needs at full size, from the bottom of
    // the turning buttons up to the top of the view (0: never fit), and how far of it lies
    // below this object's origin. The backdrop keeps covering the screen when scaled.
    float FitHeight = 0;
    float FitBottom = 0;
    ObjRef Backdrop;

    void Awake() override;
    // From the layout as built, fitted and cornered for the new view.
    void OnScreenResize() override;
    // Scales the screen down when the view is shorter than FitHeight; else leaves it.
    void FitToView();
    // "Prev" or "Next" turns the page; anything else redraws the current one.
    void PageCtr(const std::string& btn);

private:
    void placeCorner();
    // As built, before any fitting.
    Vec3 builtPosition_, builtScale_, builtBackdropScale_;
    Vec2 builtColliderSize_, builtColliderOffset_;
};

}  // namespace tr
