// The completed picture viewer: a complete stage's picture fades in full; after the fade
// a tap closes the viewer.
#pragma once

#include "platform/Render.h"
#include "platform/Ui.h"

namespace tr {

class CompMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in CompMng.cpp.
    static int No;      // the stage whose picture is shown
    static bool click;  // taps on the viewer accepted

    CompRef<SpriteRenderer> Image;     // shows the picture

    void Awake() override;
    void OnTap() override;
    // The fade-in ended.
    void DispEnd();
};

}  // namespace tr
