// The screen manager: publishes the digit sprites and fits the camera and canvases to
// the screen.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace tr {

class UiMng : public Component {
public:
    static inline CompRef<UiMng> mng;
    static inline std::vector<SpriteRef> bigNums;
    static inline std::vector<SpriteRef> smlNums;
    // Screen metrics.
    static inline float targetWidth = 640;
    static inline float safeArea = 0;
    static inline float addTop = 0;
    static inline float addBot = 0;

    std::vector<SpriteRef> BigNums;
    std::vector<SpriteRef> SmlNums;

    void Awake() override;
    void UIControl();
};

}  // namespace tr
