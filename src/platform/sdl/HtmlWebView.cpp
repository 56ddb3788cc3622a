// The view: the page's objects on a canvas over the view's rectangle, put together from the
// fetch (HtmlFetch), the laid-out page (HtmlContainer) and the scroll (HtmlScroll).
#include "platform/sdl/HtmlWebView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/Focus.h"
#include "platform/Log.h"
#include "platform/PointerRegion.h"
#include "platform/Recorders.h"
#include "platform/Reflect.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/HtmlContainer.h"
#include "platform/sdl/HtmlFetch.h"
#include "platform/sdl/HtmlScroll.h"

namespace tr {

namespace {
// Boxes sized by their content, nested ten deep, lay out in a few hundredths of a second;
// fourteen take one, eighteen minutes.
constexpr int kMaxSizedNesting = 10;
}  // namespace

class HtmlWebView;

// Moves the view on once a frame: the page's request, and its place as the panel slides.
class HtmlPageDriver : public Component {
public:
    HtmlWebView* view = nullptr;
    void Update() override;
};
TR_COMPONENT(HtmlPageDriver) {}

// A load goes from Loading to Shown or Failed: load() starts the request, tick() takes its answer
// and lays the page out, and fail() puts a message in its place. rebuildObjects() makes one object
// for each item of the page and place() positions them, so a scroll needs place() alone, while a
// new layout needs both.
class HtmlWebView : public WebView, public PointerRegion {
public:
    HtmlWebView(std::weak_ptr<HtmlWebViewFactory*> factory, UrlOpener& opener)
        : factory_(std::move(factory)), page_(opener) {
        record("create");
    }

    ~HtmlWebView() override {
        record("destroy");
        removePointerRegion(this);
        // Cut before the objects go, so that an Update still to come on the driver finds no view
        // instead of a dead one.
        if (driver_) driver_->view = nullptr;
        if (World* w = World::current(); w && root_) w->destroy(root_);
    }

    // --- WebView ---------------------------------------------------------------------
    void setFrame(int x, int y, int w, int h) override {
        record("frame " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
        const bool widthChanged = w != frame_.w;
        // Read before setViewport(), so that the density the page was read at can be compared with
        // the new one.
        const float before = page_.density();
        frame_ = {x, y, w, h};
        page_.setViewport(w, h);
        // The page is laid out to its width, so a view that merely slides keeps its layout and
        // goes straight to place() below.
        if (widthChanged) {
            if (page_.hasPage() && page_.density() != before) {
                // The page's fonts are made at its density: a new screen size reads it
                // again, at the same place in the text.
                const int at = static_cast<int>(std::lround(scroll_.offset() * page_.density() / before));
                // Leaving early skips nothing: fail() rebuilds the objects, and that ends in
                // place().
                if (!page_.reread()) return fail("the page cannot be read");
                page_.layout();
                // `at` grows with the density: an offset of 300 at density 2 becomes 450 at
                // density 3. It is clamped to the new page height, so this has to follow layout().
                scroll_.scrollTo(at, maxScroll());
                rebuildObjects();
            } else if (page_.hasPage()) {
                layout();
            } else {
                rebuildObjects();  // the loading or failure message, at the new size
            }
        }
        place();
    }

    void load(const std::string& address) override {
        record("load " + address);
        address_ = address;
        page_.clear();
        scroll_.reset();
        state_ = HtmlPageProbe::Loading;
        error_.clear();
        // start() replaces a request still pending, so the answer for a former address is not
        // shown. On a first load fail() finds no root_ and draws nothing; the two calls below then
        // make the objects and its message.
        if (!fetch_.start(address)) fail("no network");
        ensureObjects();
        rebuildObjects();
    }

    void show(bool spinner) override {
        record("show");
        shown_ = true;
        addPointerRegion(this);
        ensureObjects();
        place();
    }

    void hide() override {
        record("hide");
        // The page, its offset and its objects stay, so show() brings them back as they were.
        shown_ = false;
        removePointerRegion(this);
        if (root_) root_->setActive(false);
    }

    // --- PointerRegion ---------------------------------------------------------------
    bool containsPoint(float x, float y) const override {
        return shown_ && x >= frame_.x && y >= frame_.y && x < frame_.x + frame_.w && y < frame_.y + frame_.h;
    }
    void pointerDown(float x, float y) override { scroll_.press(x, y); }
    void pointerMove(float x, float y) override {
        if (scroll_.drag(x, y, dragSlop(), maxScroll())) place();
    }
    void pointerUp(float x, float y) override {
        // A drag that ends where it began is still no tap, as the drag mark stays set until the
        // next press.
        if (!scroll_.tapped() || !page_.hasPage()) return;
        page_.click(static_cast<int>(x) - frame_.x, static_cast<int>(y) - frame_.y, scroll_.offset());
    }
    void wheel(float dy) override {
        if (scroll_.wheel(dy, maxScroll())) place();
    }
    bool scrollKey(const NavKey& key) override {
        if (!shown_ || !page_.hasPage()) return false;
        // At density 2 a line is 80 pixels. A page is nine tenths of the view, so a height of 1000
        // moves by 900 and keeps 100 pixels of the old text in sight.
        const int line = std::max(1, static_cast<int>(std::lround(40 * page_.density()))), page = frame_.h * 9 / 10;
        const auto target = scroll_.keyTarget(key, line, page, maxScroll());
        if (!target) return false;
        if (scroll_.scrollTo(*target, maxScroll())) place();
        // The key counts as used even when the page was already at its end and nothing moved.
        return true;
    }

    // --- the view's own ----------------------------------------------------------------
    void tick() {
        // poll() hands out an answer once, and that answer moves the state on, so there is nothing
        // to ask for in any other state.
        if (state_ != HtmlPageProbe::Loading) return;
        auto outcome = fetch_.poll();
        if (!outcome) return;
        if (!outcome->ok) return fail(outcome->error);
        if (!page_.read(outcome->html, address_)) return fail("the page cannot be read");
        // Tables in tables (or what styles make tables, inline blocks or floats) past this
        // would hold the game for seconds to minutes in their layout.
        if (page_.measuredNesting() > kMaxSizedNesting) return fail("page too complex");
        // Set before layout(), because rebuildObjects() adds the loading message for as long as
        // the state is Loading.
        state_ = HtmlPageProbe::Shown;
        layout();
        // A page laid out to no text at all (empty, all hidden, or styles that put it
        // nowhere) would be a blank panel that says nothing: it says so instead.
        const auto& items = page_.items();
        // Without a width layout() has drawn nothing, so a missing text would say nothing about
        // the page.
        if (frame_.w > 0 && std::none_of(items.begin(), items.end(), [](const HtmlContainer::Item& it) {
                return it.kind == HtmlContainer::Item::Text && !it.text.empty();
            }))
            fail("the page shows nothing");
    }

    HtmlPageProbe probe() const {
        HtmlPageProbe p;
        p.state = state_;
        p.documentHeight = page_.pageHeight();
        p.scroll = scroll_.offset();
        p.error = error_;
        return p;
    }

private:
    // Grows with the density: at density 2 the pointer has to go more than 16 pixels before a
    // press becomes a drag.
    float dragSlop() const { return 8 * page_.density(); }
    // A page of 500 in a view of 800 gives 0, not -300, and so does a view showing just a message.
    int maxScroll() const { return page_.hasPage() ? std::max(0, page_.pageHeight() - frame_.h) : 0; }

    void fail(const std::string& why) {
        // State and error come first, as rebuildObjects() reads both to write the message.
        state_ = HtmlPageProbe::Failed;
        error_ = why.empty() ? "unknown error" : why;
        logLine("web page failed: " + address_ + ": " + error_);
        page_.clear();
        rebuildObjects();
    }

    void layout() {
        // With no width there is nothing to break lines to; setFrame() lays the page out once it
        // brings one.
        if (!page_.hasPage() || frame_.w <= 0) return;
        page_.layout();
        // The new layout may be shorter, so the offset is clamped again: 900 with a new limit of
        // 600 becomes 600.
        scroll_.scrollTo(scroll_.offset(), maxScroll());
        rebuildObjects();
    }

    // The canvas over the view: the page's colour, then its boxes and texts in order.
    void ensureObjects() {
        World* w = World::current();
        // load() and show() may come in either order, so both call this and the second call
        // changes nothing.
        if (!w || root_) return;
        Object* root = w->createObject("WebPage");
        root->addComponent<Canvas>()->sortOrder = kSort;
        auto* rt = root->addComponent<RectTransform>();
        // The canvas spans the whole screen rather than the view's rectangle, so place() can give
        // its children screen positions.
        rt->anchorMin = {0, 0}, rt->anchorMax = {1, 1}, rt->sizeDelta = {0, 0};
        driver_ = root->addComponent<HtmlPageDriver>();
        driver_->view = this;
        root_ = ObjRef(root);
        root->setActive(shown_);
    }

    Object* makeChild(const std::string& name) {
        Object* o = World::current()->createObject(name, root_.get());
        auto* rt = o->addComponent<RectTransform>();
        // Anchored by the lower left corner, which place() counts on when it turns y around. The
        // caller must have checked that there is a world and a root_.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        return o;
    }

    void rebuildObjects() {
        World* w = World::current();
        if (!w || !root_) return;
        for (auto& ch : root_->children()) w->destroy(ch.get());
        background_ = ObjRef(makeChild("Page"));
        auto* bg = background_->addComponent<Image>();
        bg->raycastTarget = false;
        for (auto& it : page_.items()) {
            using Item = HtmlContainer::Item;
            Object* o = makeChild(it.kind == Item::Fill ? "Box" : "Text");
            if (it.kind == Item::Fill) {
                auto* img = o->addComponent<Image>();
                img->color = it.color;
                img->raycastTarget = false;
            } else {
                auto* t = o->addComponent<Text>();
                t->text = it.text;
                t->color = it.color;
                // A bullet's own size wins over its font's; 16 serves an item with neither.
                t->fontSize = it.bulletSize > 0 ? it.bulletSize : it.font ? it.font->size : 16;
                t->bold = it.font && it.font->bold;
                t->alignment = it.centred ? "middle-center" : "upper-left";
            }
            // place() reaches the object through its item and passes over items without one, so
            // newly laid out items do not show until they have been through here.
            it.object = ObjRef(o);
        }
        // The old message was destroyed with the other children, and place() would otherwise still
        // go by this reference.
        message_ = ObjRef();
        if (state_ == HtmlPageProbe::Loading || state_ == HtmlPageProbe::Failed) {
            Object* o = makeChild("Message");
            auto* t = o->addComponent<Text>();
            // A prefix test, so "ja-JP" counts as well as "ja".
            const bool ja = services().device.language.rfind("ja", 0) == 0;
            if (state_ == HtmlPageProbe::Loading) {
                t->text = ja ? "読み込み中…" : "Loading…";
            } else {
                t->text = std::string(ja ? "ページを読み込めませんでした" : "The page could not be loaded") + "\n" + error_;
            }
            t->color = Color{0.35f, 0.3f, 0.25f, 1};
            t->fontSize = static_cast<int>(std::lround(17 * page_.density()));
            t->alignment = "middle-center";
            message_ = ObjRef(o);
        }
        place();
    }

    // Everything where the view's rectangle and the scroll put it; what lies outside the
    // rectangle is cut (boxes) or left out (texts).
    void place() {
        World* w = World::current();
        if (!w || !root_) return;
        root_->setActive(shown_);
        // Changes made while hidden are caught up with later, as show() calls place() again.
        if (!shown_) return;
        const float sh = static_cast<float>(w->screenHeight());
        const Rect view{static_cast<float>(frame_.x), static_cast<float>(frame_.y), static_cast<float>(frame_.w),
                        static_cast<float>(frame_.h)};
        auto put = [&](Object* o, Rect r) {
            auto* rt = o->getComponent<RectTransform>();
            // The view counts y down from the top, the canvas up from the bottom: on a screen 1000
            // high, a box at y 100 and 50 high goes to 1000 - 100 - 50 = 850.
            rt->anchoredPosition = {r.x, sh - r.y - r.h};
            rt->sizeDelta = {r.w, r.h};
        };
        if (background_) {
            background_->getComponent<Image>()->color = page_.pageColor();
            put(background_.get(), view);
        }
        const float top = view.y, bottom = view.y + view.h;
        for (auto& it : page_.items()) {
            Object* o = it.object.get();
            if (!o) continue;
            // With the view at y 100 and a scroll of 450, an item at page y 500 lands at 100 + 500
            // - 450 = 150.
            Rect r{view.x + it.x, view.y + it.y - scroll_.offset(), static_cast<float>(it.w), static_cast<float>(it.h)};
            bool visible;
            if (it.kind == HtmlContainer::Item::Fill) {
                // With the top at 100, a box at y 80 and 50 high keeps 100 to 130, so it is put at
                // 100 with a height of 30. A box wholly outside ends up with y1 <= y0 and is
                // hidden.
                const float y0 = std::max(r.y, top), y1 = std::min(r.y + r.h, bottom);
                visible = y1 > y0;
                r.y = y0, r.h = y1 - y0;
            } else {
                // A text shows whole or not at all, with one pixel of slack at either edge.
                visible = r.y >= top - 1 && r.y + r.h <= bottom + 1;
                // Room to the right, so the text never wraps inside its own box.
                if (!it.centred) r.w += static_cast<float>(it.h);
            }
            o->setActive(visible);
            if (visible) put(o, r);
        }
        if (message_) put(message_.get(), view);
    }

    void record(std::string call) {
        // Once the factory is gone the lock fails and the call goes unrecorded, so a view may
        // outlive its factory.
        if (auto f = factory_.lock()) appendBounded((*f)->calls, std::move(call));
    }

    static constexpr int kSort = 101;  // over the service module's canvas (100)

    std::weak_ptr<HtmlWebViewFactory*> factory_;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } frame_;
    std::string address_, error_;
    HtmlPageFetch fetch_;
    HtmlContainer page_;
    HtmlScroll scroll_;
    HtmlPageProbe::State state_ = HtmlPageProbe::Empty;
    bool shown_ = false;
    ObjRef root_, background_, message_;
    CompRef<HtmlPageDriver> driver_;
};

void HtmlPageDriver::Update() {
    if (view) view->tick();
}

// self_ holds a plain pointer to this factory and views keep it weakly, so it expires along with
// the factory.
HtmlWebViewFactory::HtmlWebViewFactory(UrlOpener& opener)
    : opener_(opener), self_(std::make_shared<HtmlWebViewFactory*>(this)) {}
HtmlWebViewFactory::~HtmlWebViewFactory() = default;

std::unique_ptr<WebView> HtmlWebViewFactory::create() { return std::make_unique<HtmlWebView>(self_, opener_); }

HtmlPageProbe probeWebView(const WebView& view) {
    if (auto* v = dynamic_cast<const HtmlWebView*>(&view)) return v->probe();
    // Another kind of web view gives a default probe, not an error.
    return {};
}

}  // namespace tr
