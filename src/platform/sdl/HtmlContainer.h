// The desktop web view's page as litehtml lays it out: the container that measures texts
// with SDL_ttf and collects what litehtml draws as a list of filled boxes and texts in page
// pixels, which the view then shows as the engine's own objects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define LITEHTML_UTF8
#include <litehtml/litehtml.h>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/sdl/SdlPtr.h"

namespace tr {

class UrlOpener;

class HtmlContainer : public litehtml::document_container {
public:
    struct Font {
        TTF_Font* ttf = nullptr;
        int size = 16;
        bool bold = false, underline = false, strike = false;
        int space = -1;  // width of a space, measured when first needed
    };
    // One thing the page draws, in page pixels (0, 0 at the page's top left).
    struct Item {
        enum Kind { Fill, Text } kind = Fill;
        int x = 0, y = 0, w = 0, h = 0;
        Color color;
        std::string text;
        Font* font = nullptr;
        int bulletSize = 0;  // a list bullet drawn at this size, centred
        bool centred = false;
        ObjRef object;  // what shows it, made by the view
    };

    // A tapped link leaves the app through the opener, which must outlive the container.
    explicit HtmlContainer(UrlOpener& opener);
    ~HtmlContainer();

    // The view's size in screen pixels; the page is laid out to its width.
    void setViewport(int w, int h) { width_ = w, height_ = h; }
    int viewportWidth() const { return width_; }
    // Screen pixels per CSS pixel: as a phone's web view, a page about 400 CSS pixels wide.
    float density() const;

    // Reads the page fetched from `address`; false when litehtml cannot.
    bool read(const std::string& html, const std::string& address);
    // How deep the read page nests boxes that litehtml sizes by laying out what they hold
    // (tables and their cells, inline blocks, floats, positioned boxes), its styles applied.
    // Layout time grows about threefold with each such level.
    int measuredNesting() const;
    // Reads the same page again (its fonts are made at the density it was read at).
    bool reread();
    void clear();
    bool hasPage() const { return doc_ != nullptr; }
    // Lays the page out again at the viewport's width; the items are drawn anew.
    void layout();
    int pageHeight() const { return doc_ ? doc_->height() : 0; }
    // A press and release at x, y of the view's rectangle with the page scrolled by `scroll`.
    void click(int x, int y, int scroll);

    std::vector<Item>& items() { return items_; }
    // The colour of the page, also below its end.
    const Color& pageColor() const { return pageColor_; }

    // --- litehtml::document_container ------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr) override {}  // the page keeps its fonts until it goes
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                   const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override;
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override;
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& m) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;

private:
    int spaceWidth(Font* f);
    TTF_Font* ttf(int size, bool bold);
    void fill(int x, int y, int w, int h, const Color& c);

    UrlOpener& opener_;
    std::string fontFile_;
    int width_ = 0, height_ = 0;
    std::string address_, baseUrl_, html_;
    std::vector<Item> items_;
    Color pageColor_{1, 1, 1, 1};
    bool pageColorSet_ = false;
    // In this order, so that the page goes first: it holds the fonts, which use the files.
    std::map<std::pair<int, bool>, sdl::FontPtr> ttf_;
    std::vector<std::unique_ptr<Font>> fonts_;
    litehtml::document::ptr doc_;
};

}  // namespace tr
