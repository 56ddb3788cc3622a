/*
 * Shows a web page inside a panel without a browser: it fetches the HTML, lets litehtml lay it out
 * and turns the drawing calls into canvas objects. load() starts the request, and a component on
 * the canvas polls it once a frame through tick(), which checks the answer for size and nesting
 * before parse() and layout() run. During layout litehtml calls back into the view, which collects
 * boxes and texts in items_; rebuildObjects() then makes one object for each, and place()
 * positions them. Scrolling and moving the panel reuse those objects, while a new width lays the
 * page out again. Taps go back to litehtml as mouse events, and a link that is hit comes out
 * through on_anchor_click().
 */
#include "platform/sdl/HtmlWebView.h"

#include <SDL_ttf.h>
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#define LITEHTML_UTF8
#include <litehtml/litehtml.h>

#include "platform/Focus.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/PointerRegion.h"
#include "platform/Recorders.h"
#include "platform/Reflect.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPtr.h"

namespace tr {

namespace {

// What every page starts from: the block elements, headings, lists and links as a
// browser shows them without a stylesheet of their own.
const char* kMasterCss = R"CSS(
html, body, div, main, article, section, header, footer, nav, aside, address, blockquote,
center, dl, dt, dd, fieldset, form, h1, h2, h3, h4, h5, h6, hr, ol, ul, p, pre, figure,
figcaption { display: block; }
li { display: list-item; }
head, style, script, title, meta, link, base, template { display: none; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; } tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; text-align: center; }
body { margin: 8px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: .67em; margin: 2.33em 0; font-weight: bold; }
p, dl, ul, ol, blockquote, figure { margin: 1em 0; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; } ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
dd { margin-left: 40px; }
hr { border: 1px inset #999; margin: .5em 0; }
b, strong, dt { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; } s, strike, del { text-decoration: line-through; }
small { font-size: .83em; } big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: .83em; } sup { vertical-align: super; font-size: .83em; }
pre, code, tt, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
a { color: #0645ad; text-decoration: underline; cursor: pointer; }
br { display: block; }
img { display: inline-block; }
)CSS";

litehtml::context& htmlContext() {
    // Built on the first call and shared by all views afterwards, so the master stylesheet is
    // parsed once.
    static litehtml::context ctx = [] {
        litehtml::context c;
        c.load_master_stylesheet(kMasterCss);
        return c;
    }();
    return ctx;
}

Color colorOf(const litehtml::web_color& c) {
    // Bytes become fractions of one: a channel of 51 gives 0.2, 255 gives 1.
    return Color{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

// A prefix test, so "ja-JP" counts as well as plain "ja".
bool isJapanese() { return services().device.language.rfind("ja", 0) == 0; }

// Scheme and host of an absolute address ("https://a.b"), "" for a relative one.
std::string originOf(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    auto slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

// A link's address against the page's: absolute stays, "/x" goes to the page's host,
// anything else to the page's folder. Fragments stay on the page.
std::string resolveLink(const std::string& base, const std::string& href) {
    // on_anchor_click() takes the empty result as nothing to open, and an empty base makes it fall
    // back to the page's address.
    if (href.empty() || href[0] == '#') return "";
    // Anything with a scheme ("https:", "mailto:", "javascript:") stays as it is.
    const size_t colon = href.find(':');
    // A colon marks a scheme only when it comes before any slash, query or fragment. "mailto:x"
    // passes, while "a/b:c" and "x?t=1:2" go on as relative addresses.
    if (colon != std::string::npos && colon > 0 && href.find_first_of("/?#") > colon &&
        std::all_of(href.begin(), href.begin() + static_cast<long>(colon),
                    [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.'; }))
        return href;
    if (href.rfind("//", 0) == 0) {
        auto colon = base.find(':');
        return colon == std::string::npos ? href : base.substr(0, colon + 1) + href;
    }
    if (href[0] == '/') return originOf(base) + href;
    std::string folder = base.substr(0, base.find_first_of("?#"));
    auto slash = folder.rfind('/');
    if (slash == std::string::npos || slash < originOf(base).size()) folder = originOf(base) + "/";
    else folder = folder.substr(0, slash + 1);
    return folder + href;
}

// One code point of UTF-8 at s[i]; i moves past it.
unsigned nextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow and how many of its own bits count. For E3 81 82
    // two follow: 3, then 3 * 64 + 1 = 0xC1, then 0xC1 * 64 + 2 = 0x3042.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    // The size test ends a sequence that the text cuts short. Callers copy the original bytes
    // between the old and the new i, so the text itself is never re-encoded.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Japanese and Chinese text has no spaces: a line may break after any of its characters.
bool breaksAnywhere(unsigned cp) {
    // Kana such as 0x3042 and the ideographs lie in the first range. Hangul starts at 0xAC00 and
    // is outside all three, so Korean breaks at its spaces.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Pages larger than this are not shown (the error says so).
constexpr size_t kMaxPageBytes = 1u << 20;
// Deeper nesting is not laid out (layout recurses once a level), nor more elements.
constexpr int kMaxDepth = 200;
constexpr size_t kMaxElements = 30000;
// Above this rough count the HTML parser is not run at all, and the page is refused because the
// count also exceeds kMaxDepth. A count from 201 to 1000 still gets a real parse, whose depth
// replaces the rough one.
constexpr int kMaxRoughDepth = 1000;

// An upper bound of how deep the page's tags nest, in one pass. The HTML parser takes time
// that grows with the square of the nesting, so a hostile page is refused before it.
int roughDepth(const std::string& html) {
    // Elements that have no end tag or may leave it out. Counted as opening tags, a long list of
    // unclosed "li" would look like deep nesting. They are skipped at their end tags too, so the
    // count stays balanced.
    static const char* const unnested[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                                           "meta", "source", "track", "wbr", "p", "li", "dt", "dd", "option",
                                           "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup", "rp", "rt",
                                           "optgroup", "param", "keygen"};
    int depth = 0, deepest = 0;
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        const bool end = html[i + 1] == '/';
        size_t j = i + (end ? 2 : 1);
        std::string name;
        // The cap keeps a long run of letters from growing the name. The listed names are all
        // shorter than 16 characters, so a name cut here cannot match one by accident.
        while (j < html.size() && std::isalnum(static_cast<unsigned char>(html[j])) && name.size() < 16)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[j++])));
        // Comments, doctypes and a bare "<" in the text have no letter or digit here and do not
        // count.
        if (name.empty()) continue;
        const size_t close = html.find('>', j);
        const bool selfClosed = close != std::string::npos && close > 0 && html[close - 1] == '/';
        if (selfClosed || std::find(std::begin(unnested), std::end(unnested), name) != std::end(unnested)) continue;
        // "<div><b></b><p></div>" goes 1, 2, 1, stays at 1 for the "p" and ends at 0, with 2 as
        // the deepest. The floor of 0 keeps surplus end tags from hiding the nesting that follows
        // them.
        depth = end ? std::max(0, depth - 1) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// How deep the elements nest and how many there are, as the HTML parser builds them
// (unclosed paragraphs and list items do not nest).
void measureTree(const std::string& html, int& depth, size_t& elements) {
    depth = 0, elements = 0;
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!out) return;
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack. The
    // root element counts as depth 1.
    std::vector<std::pair<const GumboNode*, int>> stack{{out->root, 1}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        // Text, whitespace and comment nodes neither count as elements nor have children to visit.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        ++elements;
        depth = std::max(depth, d);
        const GumboVector& kids = node->v.element.children;
        for (unsigned k = 0; k < kids.length; ++k) stack.emplace_back(static_cast<const GumboNode*>(kids.data[k]), d + 1);
    }
    // The output owns every node on the stack, so it is freed after the walk, with the same
    // options it was made with.
    gumbo_destroy_output(&kGumboDefaultOptions, out);
}

// Why a page is not laid out, or "" when it may be.
std::string refusal(const std::string& html) {
    // The checks go from cheap to costly: the size, then one scan of the text, then a full parse.
    // A page of exactly 1048576 bytes still passes.
    if (html.size() > kMaxPageBytes) return "page too large";
    int depth = roughDepth(html);
    size_t elements = 0;
    if (depth <= kMaxRoughDepth) measureTree(html, depth, elements);
    if (depth > kMaxDepth || elements > kMaxElements) return "page too complex";
    return "";
}

// Schemes are case-insensitive: "HTTP://" is a web address too.
bool isWebAddress(const std::string& a) {
    // Only the address is lowered for the comparison, so the prefixes passed in must be lower
    // case.
    auto startsWith = [&a](std::string_view prefix) {
        return a.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), a.begin(), [](char p, char c) {
                   return p == std::tolower(static_cast<unsigned char>(c));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

// Characters a Japanese line must not start with: closing brackets and punctuation, small
// kana, the long vowel mark.
bool noLineStart(unsigned cp) {
    // Exceptions to breaksAnywhere() for split_text(). The ASCII marks matter as well: a full stop
    // right after a Japanese character stays on that character's line.
    static const char32_t list[] = {U'、', U'。', U'，', U'．', U'）', U'」', U'』', U'】', U'〕', U'！', U'？', U'：',
                                    U'；', U'ー', U'ぁ', U'ぃ', U'ぅ', U'ぇ', U'ぉ', U'っ', U'ゃ', U'ゅ', U'ょ', U'ァ',
                                    U'ィ', U'ゥ', U'ェ', U'ォ', U'ッ', U'ャ', U'ュ', U'ョ', U'・', U')', U',', U'.',
                                    U'!', U'?', U':', U';'};
    return std::find(std::begin(list), std::end(list), static_cast<char32_t>(cp)) != std::end(list);
}

// Characters a line must not end with: opening brackets.
bool noLineEnd(unsigned cp) { return cp == U'（' || cp == U'「' || cp == U'『' || cp == U'【' || cp == U'〔' || cp == U'('; }

}  // namespace

class HtmlWebView;

// Moves the view on once a frame: the page's request, and its place as the panel slides.
class HtmlPageDriver : public Component {
public:
    // Set by ensureObjects() and cleared in the view's destructor, so an Update() after that does
    // nothing.
    HtmlWebView* view = nullptr;
    void Update() override;
};
TR_COMPONENT(HtmlPageDriver) {}

// One object in three roles: the WebView the program drives, the region that receives pointer
// input, and the container litehtml calls for fonts, drawing and links. The document keeps a plain
// pointer to its container, so doc_ must not outlive the view.
class HtmlWebView : public WebView, public PointerRegion, public litehtml::document_container {
public:
    // The opener is kept as a reference and has to outlive the view. The factory is held weakly,
    // so it may go first.
    HtmlWebView(std::weak_ptr<HtmlWebViewFactory*> factory, UrlOpener& opener)
        : factory_(std::move(factory)), opener_(opener) {
        record("create");
        fontFile_ = findUiFontFile();
    }

    // Input and the frame driver are cut off before anything is torn down, so neither can reach a
    // half-destroyed view. litehtml returns its fonts through delete_font() when the document
    // goes, which is why that happens while this object is still whole.
    ~HtmlWebView() override {
        record("destroy");
        removePointerRegion(this);
        if (driver_) driver_->view = nullptr;
        if (World* w = World::current(); w && root_) w->destroy(root_);
        // The page first: it holds the fonts (declared after ttf_, whose files they use).
        doc_.reset();
    }

    // --- WebView ---------------------------------------------------------------------
    void setFrame(int x, int y, int w, int h) override {
        record("frame " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
        // Has to be read before frame_ is overwritten. Lines break by width, so a move or a new
        // height keeps the layout and just places the objects again.
        const bool widthChanged = w != frame_.w;
        frame_ = {x, y, w, h};
        if (doc_ && widthChanged) layout();
        place();
    }

    void load(const std::string& address) override {
        record("load " + address);
        address_ = address;
        doc_.reset();
        items_.clear();
        scroll_ = 0;
        state_ = HtmlPageProbe::Loading;
        error_.clear();
        // Replacing request_ drops a request still under way, so a late answer for the previous
        // address cannot turn up in this page.
        request_ = services().http->get(address, 60);
        // fail() draws its message only if the canvas exists, which on a first load it does not
        // yet. The two calls below create it and then build the message for whichever state was
        // reached.
        if (!request_) fail("no network");
        ensureObjects();
        rebuildObjects();
    }

    void show(bool spinner) override {
        record("show");
        shown_ = true;
        addPointerRegion(this);
        // Needed when the view is shown before any load() has made the canvas.
        ensureObjects();
        place();
    }

    // Page, scroll position and objects are kept, so a later show() brings back the same page
    // without a new request.
    void hide() override {
        record("hide");
        shown_ = false;
        removePointerRegion(this);
        if (root_) root_->setActive(false);
    }

    // --- PointerRegion ---------------------------------------------------------------
    bool containsPoint(float x, float y) const override {
        // Left and top edges belong to the view, right and bottom do not: with x = 0 and a width
        // of 100, 99 is inside and 100 is outside.
        return shown_ && x >= frame_.x && y >= frame_.y && x < frame_.x + frame_.w && y < frame_.y + frame_.h;
    }
    void pointerDown(float x, float y) override {
        downY_ = y, downX_ = x;
        // Moves are measured from this starting point and not from the previous event, so rounding
        // does not add up over a long drag.
        scrollAtDown_ = scroll_;
        dragged_ = false;
    }
    void pointerMove(float x, float y) override {
        // Once past the slop the gesture stays a drag until the next pointerDown(), so a finger
        // that returns to its start does not open a link.
        if (std::abs(y - downY_) > dragSlop() || std::abs(x - downX_) > dragSlop()) dragged_ = true;
        // The page follows the finger: moving up by 30 pixels gives a difference of -30 and raises
        // the scroll by 30.
        if (dragged_) scrollTo(scrollAtDown_ - static_cast<int>(std::lround(y - downY_)));
    }
    void pointerUp(float x, float y) override {
        if (dragged_ || !doc_) return;
        // litehtml wants each point twice, in the page and in the window. They differ by the
        // scroll: a tap 50 below the view's top with a scroll of 400 is at 450 in the page.
        const int px = static_cast<int>(x) - frame_.x, py = static_cast<int>(y) - frame_.y;
        litehtml::position::vector boxes;
        // A tap is replayed as a complete mouse click, from hover to leave. A link under it is
        // reported through on_anchor_click() during these calls. The boxes are litehtml's areas to
        // redraw and are not used here.
        doc_->on_mouse_over(px, py + scroll_, px, py, boxes);
        doc_->on_lbutton_down(px, py + scroll_, px, py, boxes);
        doc_->on_lbutton_up(px, py + scroll_, px, py, boxes);
        doc_->on_mouse_leave(boxes);
    }
    void wheel(float dy) override { scrollTo(scroll_ + static_cast<int>(std::lround(dy))); }
    bool scrollKey(const NavKey& key) override {
        // False tells the caller that the key was not used. At either end of the page a scroll key
        // still returns true although nothing moves.
        if (!shown_ || !doc_) return false;
        // A line step is 40 CSS pixels, which is 80 in a view 800 wide. A page step of nine tenths
        // keeps a strip of the old text in sight: 540 of 600 pixels.
        const int line = std::max(1, static_cast<int>(std::lround(40 * density()))), page = frame_.h * 9 / 10;
        switch (key.kind) {
        case NavKey::Up: scrollTo(scroll_ - line); return true;
        case NavKey::Down: scrollTo(scroll_ + line); return true;
        case NavKey::PageUp: scrollTo(scroll_ - page); return true;
        case NavKey::PageDown: scrollTo(scroll_ + page); return true;
        case NavKey::Home: scrollTo(0); return true;
        case NavKey::End: scrollTo(maxScroll()); return true;
        default: return false;
        }
    }

    // --- litehtml::document_container ------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        // The requested face name plays no part, since all fonts come from the one UI font file.
        // Size, weight and decoration tell them apart.
        auto f = std::make_unique<Font>();
        f->size = std::max(1, size);
        // CSS weights run from 100 to 900, with 400 as normal and 700 as bold.
        f->bold = weight >= 600;
        f->underline = (decoration & litehtml::font_decoration_underline) != 0;
        f->strike = (decoration & litehtml::font_decoration_linethrough) != 0;
        f->ttf = ttf(f->size, f->bold);
        if (fm) {
            if (f->ttf) {
                fm->ascent = TTF_FontAscent(f->ttf);
                // SDL_ttf gives the descent as a negative number below the baseline and litehtml
                // expects a positive one, so -5 becomes 5.
                fm->descent = -TTF_FontDescent(f->ttf);
                fm->height = TTF_FontHeight(f->ttf);
                int minx, maxx, miny, maxy, advance;
                // The top of the letter x above the baseline is the x-height. Half the size stands
                // in when the font cannot measure the glyph.
                fm->x_height = TTF_GlyphMetrics32(f->ttf, 'x', &minx, &maxx, &miny, &maxy, &advance) == 0 ? maxy
                                                                                                          : f->size / 2;
            } else {
                // Without a font file the page is still laid out, with guessed metrics: size 20
                // gives an ascent of 16 and a descent of 4.
                fm->ascent = f->size * 4 / 5, fm->descent = f->size / 5, fm->height = f->size, fm->x_height = f->size / 2;
            }
            // Spaces are drawn just for decorated fonts, so that the line runs on between the
            // words. For other fonts draw_text() puts the spaces back from the gaps.
            fm->draw_spaces = f->underline || f->strike;
        }
        // litehtml and the items keep the address of the Font as a handle. Each one is allocated
        // on its own, so the address survives when the vector grows.
        fonts_.push_back(std::move(f));
        return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
    }
    void delete_font(litehtml::uint_ptr) override {}  // the view keeps its fonts until it goes
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override {
        auto* f = reinterpret_cast<Font*>(hFont);
        int w = 0;
        if (f && f->ttf && TTF_SizeUTF8(f->ttf, text, &w, nullptr) == 0) return w;
        // The estimate is half the font size for each byte, not each character: "abc" at size 16
        // gives 24, and so does one kana of three bytes.
        return static_cast<int>(std::string_view(text).size()) * (f ? f->size : 16) / 2;
    }
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                   const litehtml::position& pos) override {
        auto* f = reinterpret_cast<Font*>(hFont);
        if (!f || !text || !*text) return;
        const Color c = colorOf(color);
        Item* last = items_.empty() ? nullptr : &items_.back();
        // Words of one line in one font and colour become one text, so a page is a few
        // hundred texts, not a few thousand.
        const int gap = last ? pos.x - (last->x + last->w) : 0;
        // Bullets have no font and so never match. A decorated word is followed by its line as a
        // Fill item, so the next word starts an item of its own.
        const bool sameRun = last && last->kind == Item::Text && last->font == f && last->y == pos.y && last->color == c;
        // A gap near zero joins directly, as between two Japanese characters, and a gap near the
        // width of a space joins with a space. The one pixel of leeway absorbs rounding. With an
        // item at x 10 and width 40, a word at 55 leaves a gap of 5, which joins if a space is
        // about 5 wide.
        if (sameRun && (std::abs(gap) <= 1 || std::abs(gap - spaceWidth(f)) <= 1)) {
            if (std::abs(gap) > 1) last->text += ' ';
            last->text += text;
            // Taken from litehtml's position and not by adding widths, so the next gap is measured
            // from where the word really ends.
            last->w = pos.x + pos.width - last->x;
        } else {
            Item it;
            it.kind = Item::Text;
            it.font = f;
            it.text = text;
            it.x = pos.x, it.y = pos.y, it.w = pos.width, it.h = pos.height;
            it.color = c;
            items_.push_back(std::move(it));
        }
        if (f->underline || f->strike) {
            const int thick = std::max(1, f->size / 16);
            const int ascent = f->ttf ? TTF_FontAscent(f->ttf) : f->size * 4 / 5;
            const int y = f->underline ? pos.y + ascent + thick : pos.y + ascent - f->size * 3 / 10;
            fill(pos.x, y, pos.width, thick, c);
        }
    }
    // 72 points are 96 CSS pixels, so 12pt gives 16 pixels at density 1 and 32 at density 2.
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72.0 * density())); }
    int get_default_font_size() const override { return static_cast<int>(std::lround(16 * density())); }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        const auto& p = marker.pos;
        const Color c = colorOf(marker.color);
        switch (marker.marker_type) {
        case litehtml::list_style_type_none: return;
        case litehtml::list_style_type_square:
            fill(p.x, p.y, p.width, p.height, c);
            return;
        case litehtml::list_style_type_disc:
        case litehtml::list_style_type_circle: {
            // A round bullet from the font, centred on the marker's box.
            Item it;
            it.kind = Item::Text;
            it.text = marker.marker_type == litehtml::list_style_type_disc ? "●" : "○";
            // The character is drawn at twice the height of the marker's box, as its ink fills
            // just part of the font size. A box 6 high and wide at (20, 40) gives size 12 in a 12
            // by 12 area at (17, 37), with the same centre.
            it.bulletSize = std::max(4, p.height * 2);
            it.x = p.x - p.height / 2, it.y = p.y - p.height / 2, it.w = p.height * 2, it.h = p.height * 2;
            it.color = c;
            it.centred = true;
            items_.push_back(std::move(it));
            return;
        }
        default: {
            // Numbered lists: the number and a dot, right-aligned before the item.
            Item it;
            it.kind = Item::Text;
            it.text = std::to_string(marker.index) + ".";
            it.font = reinterpret_cast<Font*>(marker.font);
            const int w = it.font ? text_width(it.text.c_str(), marker.font) : p.width * 2;
            // The right edge stays at the marker's right edge and the text grows to the left, so
            // the dots of "9." and "10." line up. Three box heights, starting one above, keep the
            // area centred on the marker.
            it.x = p.x + p.width - w, it.y = p.y - p.height, it.w = w, it.h = p.height * 3;
            it.color = c;
            items_.push_back(std::move(it));
            return;
        }
        }
    }
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
        // Images are not loaded. With a size of zero, an image takes no room unless the page gives
        // it a size itself.
        sz.width = sz.height = 0;
    }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        // Has to come before the test below, or a transparent root would be taken as the page's
        // colour and keep the body from setting it.
        if (bg.color.alpha == 0) return;
        // The first background across the whole page (the root's or the body's) is the
        // page's colour, also below its end.
        if (!pageColorSet_ && bg.clip_box.x <= 0 && bg.clip_box.width >= frame_.w) {
            pageColor_ = colorOf(bg.color);
            pageColorSet_ = true;
        }
        fill(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height, colorOf(bg.color));
    }
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override {
        // In litehtml's list of styles none and hidden come first, so anything greater is visible.
        // Dotted, dashed and the others are all drawn as solid strips.
        auto side = [](const litehtml::border& s) { return s.width > 0 && s.style > litehtml::border_style_hidden; };
        if (side(b.top)) fill(p.x, p.y, p.width, b.top.width, colorOf(b.top.color));
        // Borders lie inside the box: with p.y = 10, a height of 50 and a width of 2, the bottom
        // strip starts at 58.
        if (side(b.bottom)) fill(p.x, p.y + p.height - b.bottom.width, p.width, b.bottom.width, colorOf(b.bottom.color));
        if (side(b.left)) fill(p.x, p.y, b.left.width, p.height, colorOf(b.left.color));
        if (side(b.right)) fill(p.x + p.width - b.right.width, p.y, b.right.width, p.height, colorOf(b.right.color));
    }
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override {
        // A page's base may itself be relative, so it is resolved against the page's address
        // first.
        if (base && *base) baseUrl_ = resolveLink(address_, base);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        std::string target = resolveLink(baseUrl_.empty() ? address_ : baseUrl_, url ? url : "");
        if (target.empty()) return;
        // Web pages only: a page's mail or script links do not leave the panel.
        if (!isWebAddress(target)) {
            logLine("web page link not opened (not a web address)");
            return;
        }
        opener_.open(target);
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        // Changes ASCII letters alone. The bytes of longer UTF-8 characters fall outside both
        // ranges, so they stay intact.
        for (char& ch : text) {
            if (tt == litehtml::text_transform_uppercase && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            if (tt == litehtml::text_transform_lowercase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
    }
    // Leaving the text empty means that linked and imported stylesheets have no effect. Pages are
    // styled by kMasterCss and the rules in the HTML itself.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    // Clipping asked for by the page is not applied. place() limits what is seen to the view's
    // rectangle.
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client.x = 0, client.y = 0, client.width = frame_.w, client.height = frame_.h;
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null makes litehtml create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& m) const override {
        m.type = litehtml::media_type_screen;
        // Media queries see the panel as the window and the whole screen as the device, so a page
        // adapts to the panel's width.
        m.width = frame_.w, m.height = frame_.h;
        World* w = World::current();
        m.device_width = w ? w->screenWidth() : frame_.w;
        m.device_height = w ? w->screenHeight() : frame_.h;
        m.color = 8, m.color_index = 256, m.monochrome = 0;
        m.resolution = static_cast<int>(std::lround(96 * density()));
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = isJapanese() ? "ja" : "en";
        culture.clear();
    }
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override {
        const std::string s = text;
        std::string word;
        unsigned last = 0;
        // Empty words are not reported, so leading or repeated spaces cause no on_word() call.
        auto flush = [&] {
            if (!word.empty()) on_word(word.c_str());
            word.clear();
        };
        // "Hi 本、x" gives the words "Hi", "本、" and "x". The comma may not start a line and stays
        // with the character before it, and the x is split off because the comma belongs to a
        // spaceless script.
        for (size_t i = 0; i < s.size();) {
            const size_t start = i;
            const unsigned cp = nextCodePoint(s, i);
            if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r') {
                flush();
                const std::string sp = s.substr(start, i - start);
                // Each whitespace character is reported on its own and unchanged, so litehtml can
                // tell a line break from a space in preformatted text.
                on_space(sp.c_str());
                last = 0;
                continue;
            } else {
                // A break before a character of a spaceless script, or after one, unless
                // the character may not start a line or the last one may not end it.
                if (!word.empty() && (breaksAnywhere(cp) || breaksAnywhere(last)) && !noLineStart(cp) &&
                    !noLineEnd(last))
                    flush();
                word += s.substr(start, i - start);
            }
            last = cp;
        }
        // The last word has no space after it to send it off.
        flush();
    }

    // --- the view's own ----------------------------------------------------------------
    void tick() {
        if (state_ == HtmlPageProbe::Loading && request_ && request_->isDone()) {
            // Taken out of the member first, so the answer is handled once: the next frame finds
            // request_ empty.
            auto r = std::move(request_);
            if (!r->ok()) {
                fail(r->error());
            } else if (std::string why = refusal(r->text()); !why.empty()) {
                fail(why);
            } else {
                html_ = r->text();
                parse();
            }
        }
    }

    HtmlPageProbe probe() const {
        HtmlPageProbe p;
        p.state = state_;
        p.documentHeight = doc_ ? doc_->height() : 0;
        p.scroll = scroll_;
        p.error = error_;
        return p;
    }

private:
    // What litehtml holds as a font handle. The TTF_Font is borrowed from ttf_, and null means
    // that no font could be opened and sizes are estimated.
    struct Font {
        TTF_Font* ttf = nullptr;
        int size = 16;
        bool bold = false, underline = false, strike = false;
        int space = -1;  // width of a space, measured when first needed
    };
    // One box or one run of text, in the order litehtml drew them, which is also the order their
    // objects are created in. The position leaves out the scroll, so scrolling does not change the
    // items.
    struct Item {
        enum Kind { Fill, Text } kind = Fill;
        int x = 0, y = 0, w = 0, h = 0;  // page pixels
        Color color;
        std::string text;
        Font* font = nullptr;
        int bulletSize = 0;  // a list bullet drawn at this size, centred
        bool centred = false;
        ObjRef object;
    };

    int spaceWidth(Font* f) {
        // -1 marks a width not measured yet. It is kept because draw_text() needs it for nearly
        // every word.
        if (f->space < 0) f->space = text_width(" ", reinterpret_cast<litehtml::uint_ptr>(f));
        return f->space;
    }

    // A frame 1000 wide gives 2.5. One 300 wide gives 1 and not 0.75, so text does not shrink in a
    // narrow panel, and a frame without a width gives 1 as well.
    float density() const {
        // As a phone's web view: a page about 400 CSS pixels wide, whatever the pixels.
        return std::max(1.0f, frame_.w / 400.0f);
    }
    float dragSlop() const { return 8 * density(); }
    // A page 2000 high in a view of 600 scrolls up to 1400. A page shorter than the view gives 0,
    // never less, which the clamp in scrollTo() relies on.
    int maxScroll() const { return doc_ ? std::max(0, doc_->height() - frame_.h) : 0; }
    void scrollTo(int y) {
        const int next = std::clamp(y, 0, maxScroll());
        if (next == scroll_) return;
        scroll_ = next;
        place();
    }

    TTF_Font* ttf(int size, bool bold) {
        auto key = std::make_pair(size, bold);
        // One open font serves each pair of size and boldness. A failed open is not stored, so the
        // next request for that pair tries again.
        if (auto it = ttf_.find(key); it != ttf_.end()) return it->second.get();
        if (fontFile_.empty()) return nullptr;
        sdlMediaInit();
        sdl::FontPtr f(TTF_OpenFont(fontFile_.c_str(), size));
        if (!f) return nullptr;
        // There is no separate bold file: SDL_ttf thickens the regular letters.
        if (bold) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
        return (ttf_[key] = std::move(f)).get();
    }

    void fill(int x, int y, int w, int h, const Color& c) {
        // Empty and fully transparent boxes would cost an object each and show nothing.
        if (w <= 0 || h <= 0 || c.a <= 0) return;
        Item it;
        it.kind = Item::Fill;
        it.x = x, it.y = y, it.w = w, it.h = h;
        it.color = c;
        items_.push_back(std::move(it));
    }

    // Ends the load from any stage. tick() acts in the Loading state alone, so the message stays
    // until the next load().
    void fail(const std::string& why) {
        state_ = HtmlPageProbe::Failed;
        error_ = why.empty() ? "unknown error" : why;
        logLine("web page failed: " + address_ + ": " + error_);
        doc_.reset();
        items_.clear();
        rebuildObjects();
    }

    void parse() {
        // litehtml can call set_base_url() while it creates the document, so the previous page's
        // base must be cleared before that and not after.
        baseUrl_.clear();
        doc_ = litehtml::document::createFromUTF8(html_.c_str(), this, &htmlContext());
        if (!doc_) return fail("the page cannot be read");
        state_ = HtmlPageProbe::Shown;
        layout();
    }

    void layout() {
        // A page that arrives before the view has a width waits here. The setFrame() that brings
        // the width sees it change and calls layout() again.
        if (!doc_ || frame_.w <= 0) return;
        doc_->render(frame_.w);
        items_.clear();
        pageColor_ = Color{1, 1, 1, 1};
        pageColorSet_ = false;
        // Drawing at the origin without a clip sends the whole page through draw_text(), fill()
        // and the other callbacks, including what is below the view. Items and page colour must be
        // reset before this call, as it fills them.
        doc_->draw(0, 0, 0, nullptr);
        // The new layout may be shorter than the old one, so the scroll is brought back into range
        // before the objects are placed.
        scroll_ = std::clamp(scroll_, 0, maxScroll());
        rebuildObjects();
    }

    // The canvas over the view: the page's colour, then its boxes and texts in order.
    void ensureObjects() {
        World* w = World::current();
        if (!w || root_) return;
        Object* root = w->createObject("WebPage");
        root->addComponent<Canvas>()->sortOrder = kSort;
        auto* rt = root->addComponent<RectTransform>();
        rt->anchorMin = {0, 0}, rt->anchorMax = {1, 1}, rt->sizeDelta = {0, 0};
        driver_ = root->addComponent<HtmlPageDriver>();
        driver_->view = this;
        root_ = ObjRef(root);
        // load() may come before show(), so the canvas can start out hidden.
        root->setActive(shown_);
    }

    Object* makeChild(const std::string& name) {
        Object* o = World::current()->createObject(name, root_.get());
        auto* rt = o->addComponent<RectTransform>();
        // With anchors and pivot in the lower left corner, place() can give each child's lower
        // left corner in screen pixels.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        return o;
    }

    void rebuildObjects() {
        World* w = World::current();
        if (!w || !root_) return;
        // Objects are not reused: each rebuild destroys the old children and makes a new one for
        // each item. That is why scrolling goes through place() alone.
        for (auto& ch : root_->children()) w->destroy(ch.get());
        page_ = ObjRef(makeChild("Page"));
        auto* bg = page_->addComponent<Image>();
        bg->raycastTarget = false;
        for (auto& it : items_) {
            Object* o = makeChild(it.kind == Item::Fill ? "Box" : "Text");
            if (it.kind == Item::Fill) {
                auto* img = o->addComponent<Image>();
                img->color = it.color;
                img->raycastTarget = false;
            } else {
                auto* t = o->addComponent<Text>();
                t->text = it.text;
                t->color = it.color;
                // Bullets carry their own size and no font. 16 remains for a list number whose
                // marker came without a font.
                t->fontSize = it.bulletSize > 0 ? it.bulletSize : it.font ? it.font->size : 16;
                t->bold = it.font && it.font->bold;
                t->alignment = it.centred ? "middle-center" : "upper-left";
            }
            it.object = ObjRef(o);
        }
        // Cleared first, because a page that is shown has no message and the old object was
        // destroyed above.
        message_ = ObjRef();
        if (state_ == HtmlPageProbe::Loading || state_ == HtmlPageProbe::Failed) {
            Object* o = makeChild("Message");
            auto* t = o->addComponent<Text>();
            const bool ja = isJapanese();
            if (state_ == HtmlPageProbe::Loading) {
                t->text = ja ? "読み込み中…" : "Loading…";
            } else {
                t->text = std::string(ja ? "ページを読み込めませんでした" : "The page could not be loaded") + "\n" + error_;
            }
            t->color = Color{0.35f, 0.3f, 0.25f, 1};
            t->fontSize = static_cast<int>(std::lround(17 * density()));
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
        if (!shown_) return;
        const float sh = static_cast<float>(w->screenHeight());
        const Rect view{static_cast<float>(frame_.x), static_cast<float>(frame_.y), static_cast<float>(frame_.w),
                        static_cast<float>(frame_.h)};
        auto put = [&](Object* o, Rect r) {
            auto* rt = o->getComponent<RectTransform>();
            // Frame and page count y down from the top, the canvas up from the bottom. On a screen
            // 800 high, a box at y 100 with a height of 50 goes to 650.
            rt->anchoredPosition = {r.x, sh - r.y - r.h};
            rt->sizeDelta = {r.w, r.h};
        };
        if (page_) {
            page_->getComponent<Image>()->color = pageColor_;
            put(page_.get(), view);
        }
        const float top = view.y, bottom = view.y + view.h;
        for (auto& it : items_) {
            Object* o = it.object.get();
            if (!o) continue;
            // Page to screen: an item at 500 in a view at 100, scrolled by 450, lands at 150.
            Rect r{view.x + it.x, view.y + it.y - scroll_, static_cast<float>(it.w), static_cast<float>(it.h)};
            bool visible;
            if (it.kind == Item::Fill) {
                // A box from 80 to 140 in a view that starts at 100 keeps the part from 100 on, 40
                // high. A box wholly outside ends up with y1 at or below y0 and is hidden.
                const float y0 = std::max(r.y, top), y1 = std::min(r.y + r.h, bottom);
                visible = y1 > y0;
                r.y = y0, r.h = y1 - y0;
            } else {
                // A text cannot be cut like a box, so a line that does not fit whole is hidden.
                // One pixel of leeway at each end keeps rounding from dropping a line that just
                // fits.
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
        // Once the factory is gone the lock fails and the call goes unrecorded. The shared value
        // is itself a pointer to the factory, hence the double dereference.
        if (auto f = factory_.lock()) appendBounded((*f)->calls, std::move(call));
    }

    static constexpr int kSort = 101;  // over the service module's canvas (100)

    std::weak_ptr<HtmlWebViewFactory*> factory_;
    UrlOpener& opener_;
    std::string fontFile_;
    // Owns the open fonts. Font::ttf only points into this map, so entries have to stay for as
    // long as the view does.
    std::map<std::pair<int, bool>, sdl::FontPtr> ttf_;
    std::vector<std::unique_ptr<Font>> fonts_;
    // Screen pixels, with y counted down from the top.
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } frame_;
    // baseUrl_ stays empty unless the page names a base of its own, and links are then resolved
    // against address_.
    std::string address_, baseUrl_, html_, error_;
    std::shared_ptr<HttpRequest> request_;
    litehtml::document::ptr doc_;
    std::vector<Item> items_;
    Color pageColor_{1, 1, 1, 1};
    bool pageColorSet_ = false;
    HtmlPageProbe::State state_ = HtmlPageProbe::Empty;
    int scroll_ = 0, scrollAtDown_ = 0;
    float downX_ = 0, downY_ = 0;
    bool dragged_ = false;
    bool shown_ = false;
    ObjRef root_, page_, message_;
    CompRef<HtmlPageDriver> driver_;
};

// Defined down here because it needs the complete HtmlWebView.
void HtmlPageDriver::Update() {
    if (view) view->tick();
}

// Views get self_ as a weak pointer, so their record() can tell when the factory no longer exists.
HtmlWebViewFactory::HtmlWebViewFactory(UrlOpener& opener)
    : opener_(opener), self_(std::make_shared<HtmlWebViewFactory*>(this)) {}
HtmlWebViewFactory::~HtmlWebViewFactory() = default;

std::unique_ptr<WebView> HtmlWebViewFactory::create() { return std::make_unique<HtmlWebView>(self_, opener_); }

HtmlPageProbe probeWebView(const WebView& view) {
    // A WebView of another kind yields a default probe instead of an error.
    if (auto* v = dynamic_cast<const HtmlWebView*>(&view)) return v->probe();
    return {};
}

}  // namespace tr
