#include "screens/UiMng.h"

#include <algorithm>
#include <cmath>

#include "common/ClassStatics.h"
#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "service/HVWebViewMng.h"
#include "service/Halvern.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
CompRef<UiMng> UiMng::mng = classStatic(UiMng::mng, {});
Functions::Digits UiMng::bigNums = classStatic(UiMng::bigNums, {});
Functions::Digits UiMng::smlNums = classStatic(UiMng::smlNums, {});
int UiMng::targetWidth = classStatic(UiMng::targetWidth, 640);
float UiMng::DispS = classStatic(UiMng::DispS, 0);
float UiMng::screenH = classStatic(UiMng::screenH, 0);
float UiMng::scrnWidth = classStatic(UiMng::scrnWidth, 0);
float UiMng::scrnHeight = classStatic(UiMng::scrnHeight, 0);
int UiMng::addTop = classStatic(UiMng::addTop, 0);
int UiMng::addBot = classStatic(UiMng::addBot, 0);
bool UiMng::safeArea = classStatic(UiMng::safeArea, false);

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
    // The margins start from none on every start: only this screen's shape may set them.
    addTop = addBot = 0;
    safeArea = false;
    fitToScreen();

    // The service module is the configured object's, else the one that announced itself.
    Halvern* service = HalvernObject ? HalvernObject->getComponentInChildren<Halvern>(true) : nullptr;
    if (!service) service = Halvern::mng.get();
    if (service) service->Init();
    else logLine("No service module to start");
}

void UiMng::fitToScreen() {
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

    for (auto& scaler : Cnvs)
        if (scaler) scaler->referenceResolution = Vec2{tw, 960};
}

void UiMng::UIControl() {
    controlled_ = true;
    placeForScreen();
}

void UiMng::OnScreenResize() {
    fitToScreen();
    if (controlled_) placeForScreen();
}

void UiMng::placeForScreen() {
    const auto& dev = services().device;
    Object* start = !StartScene.empty() ? StartScene[0].get() : nullptr;
    Object* howto = !HowtoScene.empty() ? HowtoScene[0].get() : nullptr;
    if (!builtKept_) {
        builtKept_ = true;
        if (start) startBuilt_ = start->worldPosition();
        if (howto) howtoBuilt_ = howto->worldPosition();
    }
    // A screen that was taller may have left margins; this one decides its own.
    addTop = addBot = 0;
    safeArea = false;
    // Compared as a float: 6.4f itself (an exact 2:1 screen) must not count as taller.
    if (scrnHeight > 6.4f) {
        safeArea = true;
        addTop = addBot = static_cast<int>((screenH - 1280) * 0.5f);
    }
    startLifted_ = dev.screenHeight < 1136 || dev.model.find("iPad") != std::string::npos;
    if (start) {
        Vec3 p = startBuilt_;
        if (startLifted_) p.y = addBot / 100.0f - scrnHeight + 1;
        start->setWorldPosition(p);
    }
    if (howto) {
        Vec3 p = howtoBuilt_;
        p.x = -scrnWidth;
        p.y = scrnHeight - addTop / 100.0f;
        howto->setWorldPosition(p);
    }
    // The web page viewer lays itself out with the margins just set.
    if (Halvern::mng) {
        if (auto* web = Halvern::mng->object().getComponentInChildren<HVWebViewMng>(true)) web->Init();
    }
}

}  // namespace tr
