// One stage tile: the stage's thumbnail under cover squares, the opened count and the
// completion button. Brings itself up to date each time it is shown.
#pragma once

#include <array>
#include <vector>

#include "common/BoardSize.h"
#include "platform/Render.h"

namespace tr {

class SlctStgMng : public Component {
public:
    // Set with the tile.
    int No = 0;                                   // the stage, 0..15
    TemplateRef GameScene;                        // the game screen
    std::array<CompRef<SpriteRenderer>, kCellCount> boxes;  // cover squares, index = cell
    ObjRef CompBtn;                               // "CompBtn" + stage
    ObjRef DigsObj;                               // the count's digit group
    Vec3 DigsObjPosi;                             // where the group goes for a two-digit count
    std::vector<CompRef<SpriteRenderer>> Digs;    // the count's places, [0] ones

    void Awake() override;
    void OnEnable() override;
    // DigsObjPosi is a world position: worked out again where the tile now stands.
    void OnScreenResize() override;
    void OnTap() override;

private:
    Vec3 digsBuilt_;  // the digit group's own position as built (one digit)
    bool digsMoved_ = false;
};

}  // namespace tr
