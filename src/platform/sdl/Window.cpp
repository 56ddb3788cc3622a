#include "platform/sdl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/World.h"
#include "platform/sdl/Renderer.h"

namespace tr {

AppWindow::AppWindow() = default;

AppWindow::~AppWindow() {
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (initedVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {
bool usableDesktop(int& w, int& h) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
    w = r.w, h = r.h;
    return true;
}
}  // namespace

void AppWindow::defaultScreenSize(int& w, int& h) {
    w = 540, h = 960;
    int dw, dh;
    bool wasInit = SDL_WasInit(SDL_INIT_VIDEO);
    if (!wasInit && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    if (usableDesktop(dw, dh)) {
        // Leave room for the window frame.
        int fitH = static_cast<int>(dh * 0.9);
        if (fitH < h) h = fitH - fitH % 16, w = h * 9 / 16;
        if (w > dw) w = dw - dw % 9, h = w * 16 / 9;
    }
    if (!wasInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void AppWindow::fitToDesktop(int w, int h, int& ww, int& wh) {
    ww = w, wh = h;
    int dw, dh;
    if (!usableDesktop(dw, dh)) return;
    double s = std::min({1.0, dw * 0.95 / w, dh * 0.9 / h});
    ww = std::max(1, static_cast<int>(w * s)), wh = std::max(1, static_cast<int>(h * s));
}

bool AppWindow::open(const std::string& title, int screenW, int screenH, int windowW, int windowH, std::string* error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = std::string("cannot start the video system: ") + SDL_GetError();
            return false;
        }
        initedVideo_ = true;
    }
    sdlMediaInit();
    if (windowW <= 0 || windowH <= 0) fitToDesktop(screenW, screenH, windowW, windowH);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowW, windowH,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        if (error) *error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    // The game always sees the device screen; the window scales it, letterboxed.
    SDL_RenderSetLogicalSize(renderer_, screenW, screenH);
    drawer_ = std::make_unique<WorldRenderer>(renderer_);
    return true;
}

unsigned AppWindow::windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

bool AppWindow::pumpEvents(World& world) {
    bool keepOpen = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            keepOpen = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) keepOpen = false;
            if (drawer_) drawer_->invalidate();
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (drawer_) drawer_->invalidate();
            break;
        // The renderer has already mapped these into the logical (device) pixels.
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                world.queuePress(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                world.queueRelease(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_AC_BACK))
                world.queueBackKey();
            break;
        default:
            break;
        }
    }
    return keepOpen;
}

void AppWindow::waitEvents(double seconds) {
    int ms = static_cast<int>(seconds * 1000);
    if (ms <= 0) return;
    if (SDL_WaitEventTimeout(nullptr, ms) == 1) return;
}

bool AppWindow::drawIfNeeded(World& world) {
    if (!drawer_ || !drawer_->needsDraw(world)) return false;
    drawer_->draw(world);
    SDL_RenderPresent(renderer_);
    return true;
}

}  // namespace tr
