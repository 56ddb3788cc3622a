// The result screen's manager: shows both counts and the caption, and turns the squares
// of the finished game into stored progress of the stage.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Render.h"
#include "platform/Ui.h"

namespace tr {

class ResultMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in ResultMng.cpp.
    // The root of the ended game screen, closed by the result screen.
    static ObjRef GameScene;

    // Set with the screen.
    using Places = std::array<CompRef<SpriteRenderer>, 2>;
    std::array<ObjRef, 2> ScrObj;      // [0] player's digit group, [1] opponent's
    std::array<Vec3, 2> ScrObjPosi{};  // their positions when the screen opened
    Places ScrDigsP;                   // player's places, [0] ones
    Places ScrDigsE;                   // opponent's places, [0] ones
    CompRef<SpriteRenderer> Index;     // the caption
    std::array<SpriteRef, 3> IndexText;  // win, loss, draw

    void Awake() override;
    void OnDestroy() override;

    // The stored text of a stage's 64 flags: decimal values joined by ",".
    static std::string RecordText(const std::vector<int>& flags);
    // Merges `recOpenBox` into the stage's opened squares and writes its two records to
    // the disk at once, then logs the "no:" line. False when the write failed (the line
    // says so; the store keeps the change and tries again at the end of each frame).
    static bool SaveProgress(int stage);

private:
    void ShowCount(int count, ObjRef& group, Vec3& startPos, const Places& digits);
};

}  // namespace tr
