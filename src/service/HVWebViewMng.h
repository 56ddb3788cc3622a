// The in-app web page viewer: a panel with a header slides up over the screen with a
// web view under the header, and slides away again on the close control.
#pragma once

#include <memory>
#include <string>

#include "platform/Routine.h"
#include "platform/Services.h"
#include "platform/Ui.h"

namespace tr {

// Owns the platform web view; the view goes when this object goes.
class HVWebView : public Component {
public:
    std::unique_ptr<WebView> view;
    void OnDestroy() override { view.reset(); }
};

class HVWebViewMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in HVWebViewMng.cpp.
    // Set by the code that opens the viewer.
    static std::string type;
    static std::string title;
    static std::string page;
    // The one live web view; none while the viewer is closed.
    static CompRef<HVWebView> webView;

    ObjRef Content;
    CompRef<RectTransform> TopObj;
    CompRef<Text> TitleText;
    CompRef<RectTransform> WebviewObjRectTransform;
    CompRef<Text> AddressText;  // optional: the address, for backends that show the page elsewhere
    std::string Url;            // empty: the default page address of the app settings

    void OnEnable() override;
    void Init();
    Routine Show();
    void ContentMove(float next);
    void OpenControlComp();
    void OnCloseButton();
    void CloseControlComp();
    // Closes at once, without the slide: an alert that comes while the viewer shows must
    // not sit under the page. Leaves the module's canvas to the caller.
    void Dismiss();

    // The panel's position while hidden: one canvas height below the visible area.
    float hiddenY() const;
    // True from the end of the slide-in to the start of the slide-out.
    bool isOpen() const { return open_; }

private:
    void placeWebView();
    bool open_ = false;
    bool topBuiltKept_ = false;
    Vec2 topBuilt_;
    bool closing_ = false;  // a slide-out of ours holds processFlag
};

// Opens the app's page in the system settings where the platform has one; on this
// platform there is none.
class HVOpenSettings {
public:
    static void Open() {}
};

}  // namespace tr
