// Fits a screen laid out for a 9:16 phone into a shorter view (the 2:3 frame, tablets):
// the screen's parts shrink together about their middle, and its full-screen parts (the
// backdrop, the collider that keeps taps off the screen beneath) stay as they are. A view
// tall enough for the layout leaves it as it is, unless it reaches past an edge: then
// it only moves in. A new screen size fits the layout again from how it was built.
#pragma once

#include <vector>

#include "platform/Component.h"

namespace tr {

class FitView : public Component {
public:
    // Set with the screen: the height the layout needs at full size, from the bottom of
    // its lowest control to the top of its highest (0: never fit), and the y of that
    // span's middle, relative to this object.
    float FitHeight = 0;
    float FitCentre = 0;
    std::vector<ObjRef> Keep;  // children that stay full-screen

    void Awake() override;
    // Back to the layout as built, then fitted to the new view. A component that moves one
    // of these children itself does so again in its own OnScreenResize (after this one's,
    // when it comes later on the object).
    void OnScreenResize() override;

    // The height of the view between the top and bottom margins, in world units.
    static float viewHeight();

private:
    void fit();
    // The fitted children as built: a new size starts from these, not from the last fit.
    struct Built {
        ObjRef child;
        Vec3 position, scale;
    };
    std::vector<Built> built_;
};

}  // namespace tr
