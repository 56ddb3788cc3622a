/*
 * Breaks a message into lines, sizes a window around them and runs its own event loop until the
 * player dismisses it. The font can only be opened once a hidden window and its renderer have told
 * the pixel scale, so measuring, wrapping and the final size follow in that order, and the window
 * is shown last. Layout and mouse hits are in points; only drawing multiplies by the scale. The
 * drawing and measuring lambdas capture the locals by reference and so see a scale that is read
 * again later.
 */
#include "platform/sdl/MessageWindow.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>

#include "platform/Log.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlPtr.h"

namespace tr {
namespace {
constexpr int kWrapWidth = 440;  // points: about 30 Japanese characters of the text's size
constexpr int kFontSize = 15;
constexpr int kMargin = 20;
constexpr int kButtonW = 96, kButtonH = 32;

// Steps over UTF-8 continuation bytes (10xxxxxx), so a cut never falls inside a character. Called
// at the end of the string it returns size + 1, which is what ends the search loop in wrapText.
size_t nextChar(const std::string& s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// All in points. The same button rectangle serves for drawing, after scaling, and for hit tests,
// unscaled.
struct Layout {
    std::vector<std::string> lines;
    int lineSkip = 0;
    int width = 0, height = 0;
    SDL_Rect button{};
};
}  // namespace

std::vector<std::string> wrapText(const std::string& text, int width, const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> out;
    size_t start = 0;
    // `<=` because a text ending in a line break leaves start equal to the size, where substr
    // still gives an empty paragraph. Blank lines at the end are dropped after the loop, so an
    // empty text gives no lines at all.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (!para.empty() && measure(para) > width) {
            // The longest head that fits, at a space when there is one in it.
            size_t fit = 0, space = std::string::npos;
            for (size_t i = nextChar(para, 0); i <= para.size(); i = nextChar(para, i)) {
                // Stops at the first head that is too wide, so `measure` has to grow with the
                // text.
                if (measure(para.substr(0, i)) > width) break;
                fit = i;
                if (para[i - 1] == ' ') space = i;
            }
            // At least one character is taken each round; otherwise a very narrow width would loop
            // forever.
            if (fit == 0) fit = nextChar(para, 0);  // not even one character fits: it goes alone
            // Inside a word of Latin letters the line ends at the space before it;
            // Japanese breaks between any two characters.
            auto ascii = [&](size_t at) { return at < para.size() && static_cast<unsigned char>(para[at]) < 0x80; };
            const bool inWord = ascii(fit) && para[fit] != ' ' && ascii(fit - 1) && para[fit - 1] != ' ';
            // With room for 8 letters, "hello world" gives fit 8 and space 6; "o" and "r" on
            // either side of the cut are Latin, so it moves back to 6 and the lines are "hello"
            // and "world". A space of 1 is a lone leading blank, and cutting there would give an
            // empty line.
            size_t cut = inWord && space != std::string::npos && space > 1 ? space : fit;
            std::string head = para.substr(0, cut);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            out.push_back(head);
            para.erase(0, cut);
            while (!para.empty() && para.front() == ' ') para.erase(0, 1);
        }
        out.push_back(para);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

bool showMessageWindow(const std::string& title, const std::string& text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers start without a screen, and the loop below would wait for a click nobody can
    // make.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
    sdlMediaInit();
    const std::string fontFile = findUiFontFile();
    // sdlMediaInit() only logs a failed font library, so it is asked for here.
    if (fontFile.empty() || !TTF_WasInit()) return false;
    // The size is a placeholder until the text is measured; hidden, the window is not seen
    // changing.
    sdl::WindowPtr window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 300, 100,
                                           SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window) return false;
    sdl::RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) return false;
    // Laid out in points, drawn in pixels: on a HiDPI screen the font is made larger.
    auto scaleNow = [&] {
        int ww = 0, pw = 0, h = 0;
        SDL_GetWindowSize(window.get(), &ww, &h);
        SDL_GetRendererOutputSize(renderer.get(), &pw, &h);
        // 300 points over 600 pixels gives 2. Sizes that could not be read stay 0 and give 1.
        return ww > 0 && pw > ww ? static_cast<float>(pw) / ww : 1.0f;
    };
    float scale = scaleNow();
    sdl::FontPtr font(TTF_OpenFont(fontFile.c_str(), static_cast<int>(kFontSize * scale)));
    if (!font) return false;
    auto measure = [&](const std::string& s) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font.get(), s.c_str(), &w, &h);
        // Back from font pixels to points, so the wrap width means the same at every scale.
        return static_cast<int>(w / scale);
    };
    Layout lay;
    lay.lines = wrapText(text, kWrapWidth, measure);
    lay.lineSkip = static_cast<int>(TTF_FontLineSkip(font.get()) / scale) + 2;
    int textW = kButtonW;
    for (const auto& l : lay.lines) textW = std::max(textW, measure(l));
    lay.width = std::max(320, textW + 2 * kMargin);
    const int textH = static_cast<int>(lay.lines.size()) * lay.lineSkip;
    // Three lines of 20 points each give 20 + 60 + 20 + 32 + 20 = 152, with the button's top at
    // 100.
    lay.height = kMargin + textH + kMargin + kButtonH + kMargin;
    lay.button = {lay.width - kMargin - kButtonW, kMargin + textH + kMargin, kButtonW, kButtonH};
    SDL_SetWindowSize(window.get(), lay.width, lay.height);
    // Centred again, since the first centring was for the placeholder size.
    SDL_SetWindowPosition(window.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_SetWindowMinimumSize(window.get(), lay.width, lay.height);
    SDL_ShowWindow(window.get());
    SDL_RaiseWindow(window.get());
    scale = scaleNow();

    auto draw = [&](bool pressed) {
        SDL_Renderer* r = renderer.get();
        // The coordinates are already multiplied by px(); a render scale would enlarge them twice.
        SDL_RenderSetScale(r, 1, 1);
        SDL_SetRenderDrawColor(r, 246, 246, 246, 255);
        SDL_RenderClear(r);
        auto px = [&](int v) { return static_cast<int>(v * scale); };
        auto line = [&](const std::string& s, int x, int y, SDL_Color c) {
            // SDL_ttf renders no surface for empty text; a blank line still moves y down in the
            // loop below.
            if (s.empty()) return;
            sdl::SurfacePtr surf(TTF_RenderUTF8_Blended(font.get(), s.c_str(), c));
            if (!surf) return;
            sdl::TexturePtr tex(SDL_CreateTextureFromSurface(r, surf.get()));
            SDL_Rect dst{x, y, surf->w, surf->h};
            if (tex) SDL_RenderCopy(r, tex.get(), nullptr, &dst);
        };
        int y = kMargin;
        for (const auto& l : lay.lines) {
            line(l, px(kMargin), px(y), SDL_Color{30, 30, 30, 255});
            y += lay.lineSkip;
        }
        const SDL_Rect b{px(lay.button.x), px(lay.button.y), px(lay.button.w), px(lay.button.h)};
        SDL_SetRenderDrawColor(r, pressed ? 40 : 60, pressed ? 90 : 110, pressed ? 170 : 200, 255);
        SDL_RenderFillRect(r, &b);
        int tw = 0, th = 0;
        // Measured in pixels, like b, so the centring needs no px().
        TTF_SizeUTF8(font.get(), "OK", &tw, &th);
        line("OK", b.x + (b.w - tw) / 2, b.y + (b.h - th) / 2, SDL_Color{255, 255, 255, 255});
        SDL_RenderPresent(r);
    };
    auto onButton = [&](int x, int y) {
        return x >= lay.button.x && x < lay.button.x + lay.button.w && y >= lay.button.y && y < lay.button.y + lay.button.h;
    };
    draw(false);
    const Uint32 id = SDL_GetWindowID(window.get());
    bool open = true, pressed = false;
    while (open) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) break;
        switch (e.type) {
        case SDL_QUIT: open = false; break;  // SIGTERM and SIGINT arrive as this
        case SDL_WINDOWEVENT:
            // Other windows of the process share this event queue.
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) draw(pressed);
            break;
        case SDL_KEYDOWN:
            // A key still held down from before the window opened sends repeats, which must not
            // dismiss the message unread.
            if (e.key.repeat) break;
            switch (e.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_ESCAPE:
            case SDLK_SPACE: open = false; break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Pressing only darkens the button. The release decides: over the button it closes the
            // window, elsewhere it restores the look and the message stays.
            if (e.button.button == SDL_BUTTON_LEFT && onButton(e.button.x, e.button.y)) draw(pressed = true);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (pressed && onButton(e.button.x, e.button.y)) open = false;
            else if (pressed) draw(pressed = false);
            break;
        default: break;
        }
    }
    return true;
}

}  // namespace tr
