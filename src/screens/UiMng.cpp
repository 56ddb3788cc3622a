#include "screens/UiMng.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "service/HVWebViewMng.h"
#include "service/Halvern.h"

namespace tr {

TR_COMPONENT(UiMng) {
    c.field("HalvernObject", &UiMng::HalvernObject);
    c.field("StartScene", &UiMng::StartScene);
    c.field("HowtoScene", &UiMng::HowtoScene);
    c.field("pixelsToUnits", &UiMng::pixelsToUnits);
    c.field("Cnvs", &UiMng::Cnvs);
    c.field("BigNums", &UiMng::BigNums);
    c.field("SmlNums", &UiMng::SmlNums);
    c.method("UIControl", &UiMng::UIControl);
}

void UiMng::Awake() {
    // Digits first: other screens may draw numbers as soon as they exist.
    mng = this;
    bigNums = BigNums;
    smlNums = SmlNums;

    const auto& dev = services().device;
    const float sw = static_cast<float>(dev.screenWidth);
    const float sh = static_cast<float>(dev.screenHeight);
    const float tw = static_cast<float>(targetWidth);

    // The camera shows the design width; the height in design pixels is rounded to a
    // whole pixel (halves to even) so sprites land on the same rows on every phone.
    const float designHeight = std::nearbyint(tw / sw * sh);
    if (Camera* cam = Camera::main()) cam->orthographicSize = designHeight / pixelsToUnits * 0.5f;

    DispS = std::min(sw, sh) / (tw * 0.5f);
    screenH = sh / DispS * 2;
    scrnWidth = sw / DispS / 100;
    scrnHeight = sh / DispS / 100;
    // The margins start from none on every start: only this screen's shape may set them.
    addTop = addBot = 0;
    safeArea = false;

    for (auto& scaler : Cnvs)
        if (scaler) scaler->referenceResolution = Vec2{tw, 960};

    // The service module is the configured object's, else the one that announced itself.
    Halvern* service = HalvernObject ? HalvernObject->getComponentInChildren<Halvern>(true) : nullptr;
    if (!service) service = Halvern::mng.get();
    if (service) service->Init();
    else logLine("No service module to start");
}

void UiMng::UIControl() {
    const auto& dev = services().device;
    // Compared as a float: 6.4f itself (an exact 2:1 screen) must not count as taller.
    if (scrnHeight > 6.4f) {
        safeArea = true;
        addTop = addBot = static_cast<int>((screenH - 1280) * 0.5f);
    }
    if (dev.screenHeight < 1136 || dev.model.find("iPad") != std::string::npos) {
        if (!StartScene.empty() && StartScene[0]) {
            Vec3 p = StartScene[0]->worldPosition();
            p.y = addBot / 100.0f - scrnHeight + 1;
            StartScene[0]->setWorldPosition(p);
        }
    }
    if (!HowtoScene.empty() && HowtoScene[0]) {
        Vec3 p = HowtoScene[0]->worldPosition();
        p.x = -scrnWidth;
        p.y = scrnHeight - addTop / 100.0f;
        HowtoScene[0]->setWorldPosition(p);
    }
    // The web page viewer lays itself out with the margins just set.
    if (Halvern::mng) {
        if (auto* web = Halvern::mng->object().getComponentInChildren<HVWebViewMng>(true)) web->Init();
    }
}

}  // namespace tr
