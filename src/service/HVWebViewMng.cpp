/*
 * Shows a web page in a panel that slides in from below and out again. Activating the object
 * starts it: OnEnable turns the static page type into an address and title, and Show creates the
 * web view and slides the panel up until OpenControlComp reveals the page. OnCloseButton slides it
 * back down to CloseControlComp, which destroys the view and deactivates the object, while Dismiss
 * does this without a slide. The type, and for "other" the title and page, must be set before
 * activation. The flags open_ and closing_ tell the phases apart.
 */
#include "service/HVWebViewMng.h"

#include <cmath>

#include "common/ClassStatics.h"
#include "common/Helpers.h"
#include "common/Links.h"
#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Services.h"
#include "platform/Tween.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "screens/CmnMng.h"
#include "screens/UiMng.h"
#include "service/Halvern.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
std::string HVWebViewMng::type = classStatic(HVWebViewMng::type, {});
std::string HVWebViewMng::title = classStatic(HVWebViewMng::title, {});
std::string HVWebViewMng::page = classStatic(HVWebViewMng::page, {});
CompRef<HVWebView> HVWebViewMng::webView = classStatic(HVWebViewMng::webView, {});

TR_COMPONENT(HVWebView) {}

TR_COMPONENT(HVWebViewMng) {
    c.field("Content", &HVWebViewMng::Content);
    c.field("TopObj", &HVWebViewMng::TopObj);
    c.field("TitleText", &HVWebViewMng::TitleText);
    c.field("WebviewObjRectTransform", &HVWebViewMng::WebviewObjRectTransform);
    c.field("AddressText", &HVWebViewMng::AddressText);
    c.field("Url", &HVWebViewMng::Url);
    c.method("Init", &HVWebViewMng::Init);
    c.method("ContentMove", &HVWebViewMng::ContentMove);
    c.method("OpenControlComp", &HVWebViewMng::OpenControlComp);
    c.method("OnCloseButton", &HVWebViewMng::OnCloseButton);
    c.method("CloseControlComp", &HVWebViewMng::CloseControlComp);
    c.routine("Show", &HVWebViewMng::Show);
}

namespace {

Canvas* moduleCanvas() { return Halvern::mng && Halvern::mng->canvas ? Halvern::mng->canvas.get() : nullptr; }

RectTransform* rectOf(const ObjRef& o) { return o ? o->getComponent<RectTransform>() : nullptr; }

}  // namespace

// The panel's y when it is out of sight: one canvas height below its open place at 0. With a
// scaler the scale factor cancels out. A 1280 by 2560 screen with a reference width of 640 gives
// -1280 at scale 1 (640 / 1280 * 2560) and at scale 2 (640 / 640 * 1280). A zero width returns 0
// instead of dividing by it.
float HVWebViewMng::hiddenY() const {
    Canvas* c = moduleCanvas();
    const float sf = c ? c->scaleFactor() : 1;
    const float w = world().screenWidth() / sf, h = world().screenHeight() / sf;
    float r = w;
    if (c)
        if (auto* scaler = c->getComponent<CanvasScaler>()) r = scaler->referenceResolution.x;
    return w > 0 ? -(r / w * h) : 0;
}

void HVWebViewMng::Init() {
    // Init runs again when the screen changes size: a screen without margins puts the
    // header back where it was built.
    if (TopObj && !topBuiltKept_) topBuilt_ = TopObj->anchoredPosition, topBuiltKept_ = true;
    if (TopObj) TopObj->anchoredPosition = UiMng::safeArea ? Vec2{0, -40} : topBuilt_;
    if (auto* panel = rectOf(Content)) {
        panel->sizeDelta = Vec2{0, 0};
        // The page may already be open (the title's privacy control works while the
        // checks run): an open or sliding panel keeps its place.
        if (!object().activeSelf()) panel->anchoredPosition = Vec2{0, hiddenY()};
    }
    if (TopObj && WebviewObjRectTransform) {
        const float a = TopObj->anchoredPosition.y;
        const float t = TopObj->canvasRect().h;
        // The web view starts under the header and leaves 102 units and the bottom
        // inset free at the bottom.
        WebviewObjRectTransform->anchoredPosition = Vec2{0, a - t};
        // For a header at -40 that is 88 high and a bottom margin of 60, the view starts at -128
        // and the size is -128 - 102 - 60 = -290.
        WebviewObjRectTransform->sizeDelta = Vec2{0, a - t - 102 - static_cast<float>(UiMng::addBot)};
    }
    placeWebView();
}

void HVWebViewMng::OnEnable() {
    // The module's background would hide the screen around the sliding panel.
    if (Halvern::mng && Halvern::mng->BackgroundObj)
        if (auto* img = Halvern::mng->BackgroundObj->getComponent<Image>()) img->color = Color{1, 1, 1, 0};

    const auto& cfg = services().config;
    // The types matched below replace this address; with any other type the page in Url is loaded
    // as it stands.
    if (Url.empty()) Url = cfg.defaultWebUrl;
    const bool ja = japanese();
    const std::string path = Halvern::mng ? Halvern::mng->Path : cfg.path;
    const std::string pages = joinAddress(cfg.serviceUrl, "appli/" + path + "/");
    auto setTitle = [this](const std::string& s) {
        if (TitleText) TitleText->text = s;
    };
    // Each type sets the English address and title first, and Japanese then overrides them.
    if (type == "help") {
        Url = pages + "help.php?Lang=En";
        setTitle("HELP");
        if (ja) {
            Url = pages + "help.php?Lang=Ja";
            setTitle("ヘルプ");
        }
    }
    if (type == "privacy") {
        Url = joinAddress(cfg.siteUrl, "appli/privacy/en/");
        setTitle("PRIVACY POLICY");
        if (ja) {
            Url = joinAddress(cfg.siteUrl, "appli/privacy/jp/");
            setTitle("プライバシーポリシー");
        }
    }
    if (type == "other") {
        Url = pages + page + ".php?Lang=En";
        // The title comes ready from whoever set it, so only the address changes with the
        // language.
        setTitle(title);
        if (ja) Url = pages + page + ".php?Lang=Ja";
    }
    if (AddressText) AddressText->text = Url;
    startRoutine(Show(), "Show");
}

// Copies the layout rectangle to the web view's frame in whole pixels, so 10.5 becomes 11. The
// frame is set by hand, so whatever moves the rectangle has to call this afterwards, as Init and
// ContentMove do. Without a view or a rectangle it does nothing.
void HVWebViewMng::placeWebView() {
    if (!webView || !webView->view || !WebviewObjRectTransform) return;
    const Rect r = WebviewObjRectTransform->screenRect();
    webView->view->setFrame(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                            static_cast<int>(std::lround(r.w)), static_cast<int>(std::lround(r.h)));
}

Routine HVWebViewMng::Show() {
    // Stays false until the slide-in ends, which makes OnCloseButton ignore taps until then.
    open_ = false;
    // A view left from an opening that never closed goes first: there is only one.
    if (webView) world().destroy(&webView->object());
    Object* holder = world().createObject("WebView", &object());
    auto* view = holder->addComponent<HVWebView>();
    view->view = services().webViews->create();
    // A missing view is only logged. The panel still slides in and can be closed, since later uses
    // check the pointer.
    if (!view->view) logLine("No web view for " + Url);
    webView = view;
    placeWebView();
    if (view->view) view->view->load(Url);

    co_await endOfFrame();
    // With no panel to slide, the opening completes at once.
    if (!Content) {
        OpenControlComp();
        co_return;
    }
    valueTo(*Content, {{"from", static_cast<double>(hiddenY())},
                       {"to", 0.0},
                       {"time", 0.2},
                       {"onupdatetarget", ObjRef(&object())},
                       {"onupdate", std::string("ContentMove")},
                       {"oncompletetarget", ObjRef(&object())},
                       {"oncomplete", std::string("OpenControlComp")},
                       {"easeType", std::string("linear")}});
}

void HVWebViewMng::ContentMove(float next) {
    if (auto* panel = rectOf(Content)) panel->anchoredPosition = Vec2{0, next};
    placeWebView();
}

void HVWebViewMng::OpenControlComp() {
    CmnMng::processFlag = false;
    open_ = true;
    // The view is shown only now, when the panel has reached its final place.
    if (webView && webView->view) webView->view->show(true);
}

void HVWebViewMng::OnCloseButton() {
    // Not while a slide runs: the slide-out starts once, and only from the open panel.
    if (CmnMng::processFlag || !open_) return;
    CmnMng::processFlag = true;
    open_ = false;
    // Records that processFlag was raised here, so that Dismiss can lower it if it cuts the
    // slide-out short.
    closing_ = true;
    if (!Content) {
        CloseControlComp();
        return;
    }
    valueTo(*Content, {{"from", 0.0},
                       {"to", static_cast<double>(hiddenY())},
                       {"time", 0.2},
                       {"onupdatetarget", ObjRef(&object())},
                       {"onupdate", std::string("ContentMove")},
                       {"oncompletetarget", ObjRef(&object())},
                       {"oncomplete", std::string("CloseControlComp")},
                       {"easeType", std::string("linear")}});
}

void HVWebViewMng::CloseControlComp() {
    // Destroying the holder object takes the component with it, so the shared reference is cleared
    // straight after.
    if (webView) world().destroy(&webView->object());
    webView = nullptr;
    CmnMng::processFlag = false;
    open_ = false;
    closing_ = false;
    // An alert that shows keeps the canvas it is drawn on.
    const bool alertShown = Halvern::mng && Halvern::mng->AlertObj && Halvern::mng->AlertObj->activeSelf();
    if (Canvas* c = moduleCanvas(); c && !alertShown) c->enabled = false;
    object().setActive(false);
}

// Closes at once from any phase and leaves the module's canvas as it is. An inactive viewer has
// nothing to undo.
void HVWebViewMng::Dismiss() {
    if (!object().activeSelf()) return;
    // The slide has to stop first, or its callbacks would go on moving the panel and finish an
    // opening or closing that no longer applies.
    if (Content) stopTweens(*Content);
    if (webView) world().destroy(&webView->object());
    webView = nullptr;
    // Lowered only if this viewer's own slide-out raised it; otherwise the flag may belong to
    // another action still running.
    if (closing_) CmnMng::processFlag = false;
    open_ = false;
    closing_ = false;
    // Back to the hidden place, where the next slide-in begins.
    if (auto* panel = rectOf(Content)) panel->anchoredPosition = Vec2{0, hiddenY()};
    object().setActive(false);
}

}  // namespace tr
