// The screen manager: publishes the digit sprites, fits the camera and canvases to the
// screen, derives the margins of tall screens, and starts the service module.
#pragma once

#include <vector>

#include "platform/Ui.h"
#include "screens/Functions.h"

namespace tr {

class UiMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in UiMng.cpp.
    static CompRef<UiMng> mng;
    static Functions::Digits bigNums;
    static Functions::Digits smlNums;
    // Screen metrics, computed at set-up and again when the screen changes size.
    static int targetWidth;   // design width in design pixels
    static float DispS;       // screen pixels per two design pixels (portrait)
    static float screenH;     // screen height in design pixels
    static float scrnWidth;   // half the visible width in world units
    static float scrnHeight;  // half the visible height in world units
    static int addTop;        // margins of screens taller than 2:1, design pixels
    static int addBot;
    static bool safeArea;

    ObjRef HalvernObject;               // optional: the service module is found through Halvern::mng
    std::vector<ObjRef> StartScene;     // [0] follows the bottom of the view on short screens
    std::vector<ObjRef> HowtoScene;     // [0] follows the top-left corner of the view
    float pixelsToUnits = 100;
    std::vector<CompRef<CanvasScaler>> Cnvs;
    Functions::Digits BigNums;
    Functions::Digits SmlNums;

    void Awake() override;
    void UIControl();
    // The layout made again for the new size; a run that has not reached UIControl yet
    // gets the rest of it there.
    void OnScreenResize() override;

    // UIControl moved StartScene[0] to the bottom of the view (a short screen, an iPad).
    bool startSceneLifted() const { return startLifted_; }

private:
    // Camera, metrics and canvases for the screen's size.
    void fitToScreen();
    // Margins, the two moved groups and the web page viewer.
    void placeForScreen();

    bool controlled_ = false;  // UIControl ran
    bool startLifted_ = false;
    // Where the two groups stand as built, so a new size starts from there.
    bool builtKept_ = false;
    Vec3 startBuilt_, howtoBuilt_;
};

}  // namespace tr
