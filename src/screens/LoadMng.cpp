/*
 * Runs the title screen from its first display to its fade-out. OnEnable publishes the instance
 * and fills in the version line, and Init swaps the loading indicator for the start control.
 * MenuCtr then answers a tap: "start" creates the next screen and begins a tween that feeds
 * ChangeColor and ends in DisableEnd, "privacy" opens the service module's page viewer, and
 * "contact" opens a mail address. The tween names its callbacks by string, so those strings must
 * match the registered names.
 */
#include "screens/LoadMng.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/ClassStatics.h"
#include "common/Helpers.h"
#include "common/Links.h"
#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "platform/Tween.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "screens/CmnMng.h"
#include "service/Halvern.h"
#include "service/HVWebViewMng.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
CompRef<LoadMng> LoadMng::mng = classStatic(LoadMng::mng, {});

TR_COMPONENT(LoadMng) {
    c.field("StartScene", &LoadMng::StartScene);
    c.field("LoadingTextObj", &LoadMng::LoadingTextObj);
    c.field("StartButton", &LoadMng::StartButton);
    c.field("PrivacyButton", &LoadMng::PrivacyButton);
    c.field("ContactButton", &LoadMng::ContactButton);
    c.field("VersionText", &LoadMng::VersionText);
    c.method("Init", &LoadMng::Init);
    c.method("MenuCtr", &LoadMng::MenuCtr);
    c.method("ChangeColor", &LoadMng::ChangeColor);
    c.method("DisableEnd", &LoadMng::DisableEnd);
}

namespace {
// Channel to byte: clamp, scale, round half to even.
std::uint8_t channelByte(float v) {
    // The clamp comes first because converting a float beyond the byte range is undefined. An
    // input of 0.5 gives 127.5, which rounds to the even 128.
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.0f));
}
}  // namespace

void LoadMng::OnEnable() {
    mng = this;
    if (VersionText) {
        VersionText->text = "Ver " + services().device.appVersion;
        VersionText->enabled = true;
    }
}

void LoadMng::Init() {
    setActive(LoadingTextObj, false);
    setActive(StartButton, true);
}

void LoadMng::MenuCtr(const std::string& type) {
    if (type == "start") {
        // The controls go at once, so none of them can be tapped again while the fade runs.
        setActive(StartButton, false);
        setActive(PrivacyButton, false);
        setActive(ContactButton, false);
        if (VersionText) VersionText->enabled = false;
        // The new screen is created before the fade begins, so it is already there as the picture
        // turns transparent. With delay 0.5 and time 2.0, DisableEnd comes 2.5 after the tap.
        if (StartScene) world().instantiate(StartScene.name);
        valueTo(object(), {{"from", 255.0},
                           {"to", 0.0},
                           {"delay", 0.5},
                           {"time", 2.0},
                           {"onupdatetarget", ObjRef(&object())},
                           {"oncompletetarget", ObjRef(&object())},
                           {"onupdate", "ChangeColor"},
                           {"oncomplete", "DisableEnd"},
                           {"easeType", "linear"}});
    }
    if (type == "privacy") {
        HVWebViewMng::type = "privacy";
        if (!Halvern::mng) {
            logLine("No service module for the privacy page");
            return;
        }
        Halvern& svc = *Halvern::mng;
        // The viewer's CloseControlComp switches this canvas off again unless an alert is showing.
        if (svc.canvas) svc.canvas->enabled = true;
        // Activating the viewer's object opens it; it reads the page type set above.
        if (svc.WebViewObj) svc.WebViewObj->setActive(true);
        else logLine("No WebViewObj on " + svc.object().name());
    }
    if (type == "contact") {
        services().opener->open(contactMailUri(services().config.supportMail, services().device.appVersion));
    }
}

void LoadMng::ChangeColor(float trans) {
    // Truncate, then keep the low byte, as the colour's 8-bit form would.
    const auto alpha = static_cast<std::uint8_t>(static_cast<int>(trans) & 0xFF);
    // The picture and whatever still shows on it (the logo) fade together.
    std::vector<Image*> images;
    object().getComponentsInChildren<Image>(images, false);
    for (Image* img : images) {
        // The colour channels snap to steps of 1/255 too. A tween value of 127.5 truncates to 127,
        // an alpha of about 0.498.
        const Color c = img->color;
        img->color = Color{channelByte(c.r) / 255.0f, channelByte(c.g) / 255.0f, channelByte(c.b) / 255.0f,
                           alpha / 255.0f};
    }
}

void LoadMng::DisableEnd() {
    if (CmnMng::mng) {
        if (auto* col = CmnMng::mng->getComponent<BoxCollider2D>()) col->enabled = false;
    }
    object().setActive(false);
}

}  // namespace tr
