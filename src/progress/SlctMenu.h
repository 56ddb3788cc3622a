// The stage select's buttons: page turns, back, and the completion buttons of the tiles.
#pragma once

#include "platform/Assets.h"
#include "platform/Component.h"

namespace tr {

class SlctMng;

// What a button instantiates or destroys: the back button names the screen's root
// ("@"), a completion button the viewer's template ("scenes/CompScene"). Read from
// templates by FieldTraits<InstTarget> in SlctMenu.cpp.
struct InstTarget {
    ObjRef object;
    TemplateRef templ;
};

class SlctMenu : public Component {
public:
    CompRef<SlctMng> manage;
    InstTarget InstGmObj;

    void OnTap() override;
};

}  // namespace tr
