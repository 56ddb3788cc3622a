/*
 * Lays out HTML pages with litehtml, which calls back into this container for fonts, text widths,
 * drawing and links. read() parses a page; layout() then renders it at the current width and lets
 * the draw callbacks record rectangles and texts in items_, in page coordinates. click() replays a
 * mouse click, which can end in on_anchor_click() and the URL opener. The document and the items
 * hold raw pointers to the entries of fonts_, so those must outlive both.
 */
#include "platform/sdl/HtmlContainer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/World.h"
#include "platform/sdl/HtmlFetch.h"
#include "platform/sdl/HtmlLineBreak.h"
#include "platform/sdl/Renderer.h"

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

// One context serves all pages: the master stylesheet is parsed once, on first use, and the
// context outlives the documents that refer to it.
litehtml::context& htmlContext() {
    static litehtml::context ctx = [] {
        litehtml::context c;
        c.load_master_stylesheet(kMasterCss);
        return c;
    }();
    return ctx;
}

Color colorOf(const litehtml::web_color& c) {
    return Color{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test:
// "ja-JP" counts as well as "ja".
bool isJapanese() { return services().device.language.rfind("ja", 0) == 0; }

}  // namespace

HtmlContainer::HtmlContainer(UrlOpener& opener) : opener_(opener), fontFile_(findUiFontFile()) {}

// The document hands its fonts back through the container as it dies, so it goes here, while the
// container's members and overrides still exist.
HtmlContainer::~HtmlContainer() { doc_.reset(); }

// Scale of the page against a 400 pixel wide one, never below 1: a width of 800 gives 2, a width
// of 300 gives 1.
float HtmlContainer::density() const { return std::max(1.0f, width_ / 400.0f); }

bool HtmlContainer::read(const std::string& html, const std::string& address) {
    // Parsing already calls back into the container, and a base element sets baseUrl_ on the way.
    // So the address must be in place and the previous page's base gone before the document is
    // created.
    address_ = address;
    html_ = html;
    baseUrl_.clear();
    doc_ = litehtml::document::createFromUTF8(html_.c_str(), this, &htmlContext());
    return doc_ != nullptr;
}

// Parses the kept source again. Font sizes are fixed during parsing and depend on density(), so a
// new width needs this and not just a new layout(). The item list is empty afterwards until
// layout() runs.
bool HtmlContainer::reread() {
    // The old page's fonts go with it, so a screen turned often does not pile them up.
    doc_.reset();
    // Items point into fonts_, so they are dropped before the fonts are.
    items_.clear();
    fonts_.clear();
    // Copies, because read() assigns to the very members its arguments would otherwise refer to.
    return read(std::string(html_), std::string(address_));
}

// Finds the largest number of tables, table cells, inline blocks, floats and absolutely or fixed
// positioned elements on one path down from the root. A table whose cell holds a float gives 3;
// rows and plain blocks add nothing. The walk keeps its own stack, so a deeply nested page does
// not use up the call stack. Returns 0 without a document.
int HtmlContainer::measuredNesting() const {
    if (!doc_) return 0;
    int deepest = 0;
    std::vector<std::pair<litehtml::element::ptr, int>> todo{{doc_->root(), 0}};
    while (!todo.empty()) {
        // A copy, as pop_back() destroys the entry; the raised depth below is then what the
        // children inherit.
        auto [el, depth] = todo.back();
        todo.pop_back();
        if (!el) continue;
        const litehtml::style_display d = el->get_display();
        if (d == litehtml::display_none || d == litehtml::display_inline_text) continue;
        const litehtml::element_position pos = el->get_element_position();
        if (d == litehtml::display_table || d == litehtml::display_inline_table || d == litehtml::display_table_cell ||
            d == litehtml::display_inline_block || el->get_float() != litehtml::float_none ||
            pos == litehtml::element_position_absolute || pos == litehtml::element_position_fixed)
            deepest = std::max(deepest, ++depth);
        for (size_t i = 0; i < el->get_children_count(); ++i) todo.emplace_back(el->get_child(static_cast<int>(i)), depth);
    }
    return deepest;
}

// Keeps the source, the address and the fonts, so reread() can still bring the page back.
void HtmlContainer::clear() {
    doc_.reset();
    items_.clear();
}

// Rebuilds the item list from scratch. Rendering comes first, as drawing uses the positions it
// computes; the null clip makes the draw pass cover the whole page, so scrolling needs no new
// pass. Without a document or a width the old items stay.
void HtmlContainer::layout() {
    if (!doc_ || width_ <= 0) return;
    doc_->render(width_);
    items_.clear();
    pageColor_ = Color{1, 1, 1, 1};
    pageColorSet_ = false;
    doc_->draw(0, 0, 0, nullptr);
}

// Takes a point in the view and adds the scroll for the page position: y 50 at scroll 300 is page
// y 350. The order matters: moving over the point picks the element that the press and release act
// on, and leaving drops the hover state again. The redraw boxes litehtml fills in are not used.
void HtmlContainer::click(int x, int y, int scroll) {
    if (!doc_) return;
    litehtml::position::vector boxes;
    doc_->on_mouse_over(x, y + scroll, x, y, boxes);
    doc_->on_lbutton_down(x, y + scroll, x, y, boxes);
    doc_->on_lbutton_up(x, y + scroll, x, y, boxes);
    doc_->on_mouse_leave(boxes);
}

int HtmlContainer::spaceWidth(Font* f) {
    // A negative width means not measured yet; f must not be null.
    if (f->space < 0) f->space = text_width(" ", reinterpret_cast<litehtml::uint_ptr>(f));
    return f->space;
}

// Opens the UI font once for each size and weight; ttf_ owns the result, so callers must not close
// it. Null means that there is no font file or it failed to open, and a failure is not stored, so
// the next call tries again.
TTF_Font* HtmlContainer::ttf(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    if (auto it = ttf_.find(key); it != ttf_.end()) return it->second.get();
    if (fontFile_.empty()) return nullptr;
    sdlMediaInit();
    sdl::FontPtr f(TTF_OpenFont(fontFile_.c_str(), size));
    if (!f) return nullptr;
    // The style belongs to the opened font itself, which is why bold has its own cache entry: a
    // shared one would turn regular text bold too.
    if (bold) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
    return (ttf_[key] = std::move(f)).get();
}

void HtmlContainer::fill(int x, int y, int w, int h, const Color& c) {
    if (w <= 0 || h <= 0 || c.a <= 0) return;
    Item it;
    it.kind = Item::Fill;
    it.x = x, it.y = y, it.w = w, it.h = h;
    it.color = c;
    items_.push_back(std::move(it));
}

// Family and italics are ignored: every font is the UI font in a size, regular or bold from weight
// 600. The handle given to litehtml is the address of the Font, which stays put when fonts_ grows
// because each entry is allocated on its own.
litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                              unsigned int decoration, litehtml::font_metrics* fm) {
    auto f = std::make_unique<Font>();
    f->size = std::max(1, size);
    f->bold = weight >= 600;
    f->underline = (decoration & litehtml::font_decoration_underline) != 0;
    f->strike = (decoration & litehtml::font_decoration_linethrough) != 0;
    f->ttf = ttf(f->size, f->bold);
    if (fm) {
        if (f->ttf) {
            fm->ascent = TTF_FontAscent(f->ttf);
            // SDL_ttf gives the descent as a negative number, litehtml expects a positive one.
            fm->descent = -TTF_FontDescent(f->ttf);
            fm->height = TTF_FontHeight(f->ttf);
            int minx, maxx, miny, maxy, advance;
            fm->x_height =
                TTF_GlyphMetrics32(f->ttf, 'x', &minx, &maxx, &miny, &maxy, &advance) == 0 ? maxy : f->size / 2;
        } else {
            // Estimates without a font file: size 20 gives ascent 16, descent 4, height 20 and
            // x-height 10.
            fm->ascent = f->size * 4 / 5, fm->descent = f->size / 5, fm->height = f->size, fm->x_height = f->size / 2;
        }
        // Has the spaces drawn too, so that a line under or through several words has no gaps.
        fm->draw_spaces = f->underline || f->strike;
    }
    fonts_.push_back(std::move(f));
    return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
}

int HtmlContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    auto* f = reinterpret_cast<Font*>(hFont);
    int w = 0;
    if (f && f->ttf && TTF_SizeUTF8(f->ttf, text, &w, nullptr) == 0) return w;
    // Estimate of half the font size for each byte: "abc" at size 16 is 24 wide. A null handle
    // counts as size 16.
    return static_cast<int>(std::string_view(text).size()) * (f ? f->size : 16) / 2;
}

void HtmlContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
    auto* f = reinterpret_cast<Font*>(hFont);
    if (!f || !text || !*text) return;
    const Color c = colorOf(color);
    Item* last = items_.empty() ? nullptr : &items_.back();
    // Words of one line in one font and colour become one text, so a page is a few
    // hundred texts, not a few thousand.
    const int gap = last ? pos.x - (last->x + last->w) : 0;
    const bool sameRun = last && last->kind == Item::Text && last->font == f && last->y == pos.y && last->color == c;
    // One pixel of slack absorbs rounding. If the last text ends at 100 and a space is 4 wide, a
    // word at 100 is appended directly and one at 104 after a space; one at 110 starts a new item.
    if (sameRun && (std::abs(gap) <= 1 || std::abs(gap - spaceWidth(f)) <= 1)) {
        if (std::abs(gap) > 1) last->text += ' ';
        last->text += text;
        // The width runs to the new word's right edge as laid out, so the next gap is measured
        // from there.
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
        // With size 20, ascent 16 and pos.y 0 the line is 1 thick: an underline lies at 17, just
        // below the baseline, and a strike at 10. The fill becomes the last item, so the next word
        // starts a new text.
        const int y = f->underline ? pos.y + ascent + thick : pos.y + ascent - f->size * 3 / 10;
        fill(pos.x, y, pos.width, thick, c);
    }
}

// A point is 96/72 pixels before scaling: 12pt is 16 pixels at density 1 and 32 at density 2.
int HtmlContainer::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0 * density())); }

int HtmlContainer::get_default_font_size() const { return static_cast<int>(std::lround(16 * density())); }

void HtmlContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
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
        it.bulletSize = std::max(4, p.height * 2);
        // Twice the marker's height, moved back by half of it: a 6 by 6 marker at x 10 gives a box
        // from 7 to 19, still centred on 13. No font is set here; the size comes from bulletSize.
        it.x = p.x - p.height / 2, it.y = p.y - p.height / 2, it.w = p.height * 2, it.h = p.height * 2;
        it.color = c;
        it.centred = true;
        items_.push_back(std::move(it));
        return;
    }
    // Styles not named above, such as letters or roman numerals, are shown as plain numbers too.
    default: {
        // Numbered lists: the number and a dot, right-aligned before the item.
        Item it;
        it.kind = Item::Text;
        it.text = std::to_string(marker.index) + ".";
        it.font = reinterpret_cast<Font*>(marker.font);
        const int w = it.font ? text_width(it.text.c_str(), marker.font) : p.width * 2;
        // The right edge stays at the marker's own and a longer number grows to the left. The box
        // is three times the marker's height around the same middle, leaving room for the digits.
        it.x = p.x + p.width - w, it.y = p.y - p.height, it.w = w, it.h = p.height * 3;
        it.color = c;
        items_.push_back(std::move(it));
        return;
    }
    }
}

void HtmlContainer::get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) {
    // Images are given no natural size, so they take up no room of their own.
    sz.width = sz.height = 0;
}

void HtmlContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (bg.color.alpha == 0) return;
    // The first background across the whole page (the root's or the body's) is the
    // page's colour, also below its end.
    if (!pageColorSet_ && bg.clip_box.x <= 0 && bg.clip_box.width >= width_) {
        pageColor_ = colorOf(bg.color);
        pageColorSet_ = true;
    }
    fill(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height, colorOf(bg.color));
}

// Every visible style is drawn as a solid bar inside the box. The bars overlap at the corners, and
// where they differ in colour the left and right ones, recorded last, come out on top.
void HtmlContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) {
    auto side = [](const litehtml::border& s) { return s.width > 0 && s.style > litehtml::border_style_hidden; };
    if (side(b.top)) fill(p.x, p.y, p.width, b.top.width, colorOf(b.top.color));
    if (side(b.bottom)) fill(p.x, p.y + p.height - b.bottom.width, p.width, b.bottom.width, colorOf(b.bottom.color));
    if (side(b.left)) fill(p.x, p.y, b.left.width, p.height, colorOf(b.left.color));
    if (side(b.right)) fill(p.x + p.width - b.right.width, p.y, b.right.width, p.height, colorOf(b.right.color));
}

void HtmlContainer::set_base_url(const litehtml::tchar_t* base) {
    // The base may itself be relative, so it is resolved against the page's address; an empty one
    // leaves that address in charge.
    if (base && *base) baseUrl_ = resolveLink(address_, base);
}

void HtmlContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
    std::string target = resolveLink(baseUrl_.empty() ? address_ : baseUrl_, url ? url : "");
    if (target.empty()) return;
    // Web pages only: a page's mail or script links do not leave the panel.
    if (!isWebAddress(target)) {
        logLine("web page link not opened (not a web address)");
        return;
    }
    opener_.open(target);
}

// Changes ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside both ranges and
// pass unchanged; other transforms leave the text as it is.
void HtmlContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    for (char& ch : text) {
        if (tt == litehtml::text_transform_uppercase && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (tt == litehtml::text_transform_lowercase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
}

void HtmlContainer::get_client_rect(litehtml::position& client) const {
    client.x = 0, client.y = 0, client.width = width_, client.height = height_;
}

void HtmlContainer::get_media_features(litehtml::media_features& m) const {
    m.type = litehtml::media_type_screen;
    m.width = width_, m.height = height_;
    World* w = World::current();
    // Without a World the page's own size stands in for the screen's.
    m.device_width = w ? w->screenWidth() : width_;
    m.device_height = w ? w->screenHeight() : height_;
    m.color = 8, m.color_index = 256, m.monochrome = 0;
    // Follows the page scale: 96 dpi at density 1, 192 at density 2.
    m.resolution = static_cast<int>(std::lround(96 * density()));
}

void HtmlContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = isJapanese() ? "ja" : "en";
    culture.clear();
}

void HtmlContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
    splitHtmlWords(text, on_word, on_space);
}

}  // namespace tr
