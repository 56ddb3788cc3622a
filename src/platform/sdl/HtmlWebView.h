// The desktop's web view: the page is fetched through the platform HTTP client, laid out
// with litehtml, and drawn as the engine's own filled rectangles and texts on a canvas
// over the web view's rectangle, so it shows in the window and in screenshots alike. It
// scrolls with the wheel, a drag and the scroll keys; a tapped link opens outside the app
// through the URL opener; a page that fails to load shows a short error in its place.
// Like the recording views, every call is written to the factory's `calls`.
// Its parts: HtmlFetch (the request, the refusal of pages too large or too deep, link
// addresses), HtmlContainer (litehtml's container: fonts, what the page draws),
// HtmlLineBreak (where lines of Japanese text may break), HtmlScroll (scroll and drag).
#pragma once

#include <memory>
#include <string>

#include "platform/Recorders.h"

namespace tr {

class HtmlWebViewFactory : public RecordingWebViewFactory {
public:
    // The opener must outlive the factory and its views.
    explicit HtmlWebViewFactory(UrlOpener& opener);
    ~HtmlWebViewFactory() override;
    std::unique_ptr<WebView> create() override;

private:
    UrlOpener& opener_;
    // Views may outlive the factory; they stop recording then.
    std::shared_ptr<HtmlWebViewFactory*> self_;
};

// The page as the view sees it, for tests: layout state and what a point would hit.
struct HtmlPageProbe {
    enum State { Empty, Loading, Shown, Failed } state = Empty;
    int documentHeight = 0;  // pixels
    int scroll = 0;          // pixels scrolled down from the top
    std::string error;       // Failed: what went wrong
};
HtmlPageProbe probeWebView(const WebView& view);

}  // namespace tr
