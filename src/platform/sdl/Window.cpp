#include "platform/sdl/Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/FrameDiff.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PointerRegion.h"
#include "platform/Prefs.h"
#include "platform/Services.h"
#include "platform/WindowPlace.h"
#include "platform/World.h"
#include "platform/sdl/HeldKeys.h"
#include "platform/sdl/PadWatcher.h"
#include "platform/sdl/Renderer.h"

namespace tr {

AppWindow::AppWindow() = default;

namespace {
// Video we started ourselves (not an embedding program), stopped with the last window.
bool gStartedVideo = false;

bool startVideo(std::string* error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    gStartedVideo = true;
    return true;
}

// A render node this process may open means a GPU (or a virtual one) Mesa can drive.
bool haveGpu() {
    if (const char* sw = SDL_getenv("LIBGL_ALWAYS_SOFTWARE"); sw && *sw && std::strcmp(sw, "0") != 0) return false;
    for (int n = 128; n < 192; ++n) {
        std::string node = "/dev/dri/renderD" + std::to_string(n);
        if (access(node.c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

// GL drawn by the CPU (Mesa's llvmpipe and friends) costs more threads, memory and CPU
// than SDL's own software renderer.
bool isSoftwareGl(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    std::string n = reinterpret_cast<const char*>(name);
    for (const char* sw : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (n.find(sw) != std::string::npos) return true;
    return false;
}

sdl::RendererPtr softwareRenderer(SDL_Window* w) {
    // The window surface as X shared memory, not a GL texture behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return sdl::RendererPtr(SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE));
}

sdl::RendererPtr createRenderer(SDL_Window* w, const std::string& choice) {
    const bool software = choice == "software" || (choice != "accelerated" && !haveGpu());
    if (software) {
        if (sdl::RendererPtr r = softwareRenderer(w)) {
            logLine("render: software renderer" + std::string(choice == "software" ? "" : " (no GPU found)"));
            return r;
        }
    }
    sdl::RendererPtr r(SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (r && choice == "auto" && isSoftwareGl(r.get())) {
        r.reset();
        logLine("render: software renderer (GL is drawn by the CPU here)");
    } else if (r) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(r.get(), &info) == 0)
            logLine(std::string("render: accelerated renderer (") + info.name + ")");
        return r;
    }
    return softwareRenderer(w);
}

// The window's own pixels. While a render target is set SDL reports the target's size
// instead, and the frame texture is left set between draws.
bool windowPixels(SDL_Renderer* r, int& w, int& h) {
    SDL_Texture* target = SDL_GetRenderTarget(r);
    if (target) SDL_SetRenderTarget(r, nullptr);
    const bool ok = SDL_GetRendererOutputSize(r, &w, &h) == 0 && w > 0 && h > 0;
    if (target) SDL_SetRenderTarget(r, target);
    return ok;
}

bool usableDesktop(int& w, int& h) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
    w = r.w, h = r.h;
    return true;
}
}  // namespace

AppWindow::~AppWindow() {
    if (window_ && !placeFile_.empty()) rememberPlace();
    release();
    if (gStartedVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        gStartedVideo = false;
    }
}

void AppWindow::release() {
    padWatcher_.reset();
    pads_.clear();
    if (initedPads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    initedPads_ = false;
    // Textures before their renderer, the renderer before its window.
    drawer_.reset();
    frame_.reset();
    renderer_.reset();
    window_.reset();
}

void AppWindow::defaultScreenSize(int& w, int& h) {
    w = 540, h = 960;
    int dw, dh;
    // Started here for good: the window that follows uses it (starting video twice costs
    // a dozen milliseconds at launch).
    if (!startVideo(nullptr)) return;
    if (usableDesktop(dw, dh)) {
        // Leave room for the window frame.
        int fitH = static_cast<int>(dh * 0.9);
        if (fitH < h) h = fitH - fitH % 16, w = h * 9 / 16;
        if (w > dw) w = dw - dw % 9, h = w * 16 / 9;
    }
}

void AppWindow::showError(const std::string& title, const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

void AppWindow::fitToDesktop(int w, int h, int& ww, int& wh) {
    int dw = 0, dh = 0;
    if (!usableDesktop(dw, dh)) dw = dh = 0;
    firstWindowSize(dw, dh, w, h, ww, wh);
}

bool AppWindow::keptPlace(WindowPlace& out) const {
    if (placeFile_.empty()) return false;
    auto text = readFile(placeFile_);
    if (!text) return false;
    auto kept = parseWindowPlace(*text);
    if (!kept) {
        logLine("window: " + placeFile_ + " is no window place; the window opens at its first size");
        return false;
    }
    std::vector<ScreenBox> screens;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0) screens.push_back({r.x, r.y, r.w, r.h});
        else screens.push_back({});
    }
    auto placed = placeOnScreens(*kept, screens);
    if (!placed) {
        logLine("window: the kept place is off the screens there are now; the window opens at its first size");
        return false;
    }
    out = *placed;
    return true;
}

void AppWindow::noteNormalPlace() {
    if (!window_) return;
    if (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    SDL_GetWindowPosition(window_.get(), &normalX_, &normalY_);
    SDL_GetWindowSize(window_.get(), &normalW_, &normalH_);
    // SDL reports where the window's inside is, but a new window is placed by its frame:
    // kept as it is, the window would creep down by its title bar at every start.
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(window_.get(), &top, &left, nullptr, nullptr) == 0) normalX_ -= left, normalY_ -= top;
}

bool AppWindow::rememberPlace() {
    if (!window_ || placeFile_.empty() || normalW_ <= 0 || normalH_ <= 0) return false;
    noteNormalPlace();
    WindowPlace p;
    p.box = {normalX_, normalY_, normalW_, normalH_};
    const Uint32 flags = SDL_GetWindowFlags(window_.get());
    p.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    p.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    p.display = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(p.display, &r) == 0) p.displayBounds = {r.x, r.y, r.w, r.h};
    std::string err;
    if (!writeFileAtomic(placeFile_, windowPlaceJson(p), &err)) {
        logLine("window: cannot keep the window's place: " + err);
        return false;
    }
    return true;
}

bool AppWindow::open(const std::string& title, int screenW, int screenH, int windowW, int windowH, std::string* error) {
    // The name desktops show for the program (volume mixers, inhibit lists), and the
    // window class its desktop entry names, also when the binary is renamed.
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
    setenv("SDL_VIDEO_X11_WMCLASS", "tamble-reversi", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "tamble-reversi", 0);
    if (!startVideo(error)) return false;
    // With no display SDL falls back to a driver that draws nowhere: the game would run on
    // with no window at all. Only a run that asks for such a driver by name gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        if (error) *error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); use --headless";
        return false;
    }
    sdlMediaInit();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // what X says of held keys (noteSystemKeyEvent)
    // On a phone: portrait only, and the back button comes to the game instead of closing it.
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    WindowPlace kept;
    const bool restore = (windowW <= 0 || windowH <= 0) && keptPlace(kept);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (restore) {
        x = kept.box.x, y = kept.box.y, windowW = kept.box.w, windowH = kept.box.h;
        if (kept.maximised) flags |= SDL_WINDOW_MAXIMIZED;
    } else if (windowW <= 0 || windowH <= 0) {
        fitToDesktop(screenW, screenH, windowW, windowH);
    }
    window_.reset(SDL_CreateWindow(title.c_str(), x, y, windowW, windowH, flags));
    if (!window_) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    normalW_ = windowW, normalH_ = windowH;
    SDL_GetWindowPosition(window_.get(), &normalX_, &normalY_);
    if (restore) {
        normalX_ = kept.box.x, normalY_ = kept.box.y;
        if (kept.fullscreen) {
            windowedX_ = kept.box.x, windowedY_ = kept.box.y, windowedW_ = kept.box.w, windowedH_ = kept.box.h;
            SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    renderer_ = createRenderer(window_.get(), rendererChoice_);
    if (!renderer_) {
        if (error) *error = std::string("cannot draw into the window: ") + SDL_GetError();
        release();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
    screenW_ = screenW, screenH_ = screenH;
    drawer_ = std::make_unique<WorldRenderer>(renderer_.get());
    layoutView(true);
    // Below this the board's cells are too small to hit.
    SDL_SetWindowMinimumSize(window_.get(), 270, 480);
    // Gamepads are optional: without the subsystem the keyboard still plays. SDL would read
    // an open pad every millisecond even while nothing moves; the loop reads them itself at
    // each pass instead, and the watcher wakes it when a pad has input.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        initedPads_ = true;
        static const Uint32 padWake = SDL_RegisterEvents(1);
        padWatcher_ = std::make_unique<PadWatcher>([] {
            SDL_Event e{};
            e.type = padWake;
            if (padWake != static_cast<Uint32>(-1)) SDL_PushEvent(&e);
        });
    }
    return true;
}

void AppWindow::setIcon(const std::string& pngPath) {
    if (!window_) return;
    sdl::SurfacePtr icon(IMG_Load(pngPath.c_str()));
    if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
}

void AppWindow::layoutView(bool remake) {
    if (!renderer_ || !drawer_ || screenW_ <= 0 || screenH_ <= 0) return;
    int ow = 0, oh = 0, fw = frameW_, fh = frameH_;
    if (windowPixels(renderer_.get(), ow, oh)) {
        float scale = std::min(static_cast<float>(ow) / screenW_, static_cast<float>(oh) / screenH_);
        if (maxTexture_ > 0)
            scale = std::min({scale, static_cast<float>(maxTexture_) / screenW_, static_cast<float>(maxTexture_) / screenH_});
        fw = std::clamp(static_cast<int>(std::lround(screenW_ * scale)), 1, ow);
        fh = std::clamp(static_cast<int>(std::lround(screenH_ * scale)), 1, oh);
        viewX_ = (ow - fw) / 2, viewY_ = (oh - fh) / 2;
    } else if (!remake || fw <= 0) {
        // A minimised window may have no pixels: the frame stays as it is until it is back
        // (and a lost one is made again at its old size).
        return;
    }
    presentPending_ = true;
    showWhole_ = true;
    if (!remake && fw == frameW_ && fh == frameH_) return;
    frameW_ = fw, frameH_ = fh;
    // Frames are drawn into a texture that keeps its pixels, so a frame redraws only what
    // changed and a screenshot reads back what was drawn.
    frame_.reset();
    frame_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, fw, fh));
    if (frame_) {
        SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
    } else if (!frameMissingLogged_) {
        frameMissingLogged_ = true;
        logLine(std::string("render: no frame texture, every frame is drawn whole: ") + SDL_GetError());
    }
    drawer_->setTargetRetained(frame_ != nullptr);
    // Exactly 1 when the window shows the device's pixels one to one.
    drawer_->setOutput(fw, fh, fw == screenW_ ? 1.0f : static_cast<float>(fw) / screenW_);
    drawer_->invalidate();
}

void AppWindow::toDevice(int x, int y, float& dx, float& dy) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (!windowPixels(renderer_.get(), ow, oh)) ow = ww, oh = wh;
    // Window coordinates are points; the output has more pixels on a HiDPI screen.
    const float px = ww > 0 ? x * static_cast<float>(ow) / ww : x, py = wh > 0 ? y * static_cast<float>(oh) / wh : y;
    dx = frameW_ > 0 ? (px - viewX_) * screenW_ / frameW_ : px;
    dy = frameH_ > 0 ? (py - viewY_) * screenH_ / frameH_ : py;
}

void AppWindow::toggleFullscreen() {
    if (!window_) return;
    SDL_Window* w = window_.get();
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        SDL_GetWindowPosition(w, &windowedX_, &windowedY_);
        SDL_GetWindowSize(w, &windowedW_, &windowedH_);
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w, 0);
        // Without a window manager to restore it, the window (and SDL's idea of its size)
        // would keep the full-screen size: put back the one it had.
        if (windowedW_ > 0 && windowedH_ > 0) {
            SDL_SetWindowSize(w, windowedW_, windowedH_);
            SDL_SetWindowPosition(w, windowedX_, windowedY_);
        }
    }
    layoutView(false);
}

void AppWindow::setActive(bool minimised, bool focused) {
    const bool before = !minimised_ && focused_;
    minimised_ = minimised, focused_ = focused;
    const bool now = !minimised_ && focused_;
    if (now != before && onActive) onActive(now);
}

void AppWindow::noteSystemKeyEvent(const SDL_Event& e) { readSystemKeyEvent(e, heldAtFocus_, lastSystemKey_); }

void AppWindow::handleKey(const SDL_Event& e, World& world) {
    const SDL_Keycode k = e.key.keysym.sym;
    const Uint16 mod = e.key.keysym.mod;
    const bool repeat = e.key.repeat != 0;
    auto send = [&](const char* name) {
        if (onKey) onKey(name);
        else if (std::string_view(name) == "back") world.queueBackKey();  // a window without keyboard play
    };
    if (k == SDLK_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        if (!repeat) send("back");
        return;
    }
    if (repeat && k != SDLK_UP && k != SDLK_DOWN && k != SDLK_LEFT && k != SDLK_RIGHT && k != SDLK_PAGEUP &&
        k != SDLK_PAGEDOWN)
        return;
    if (k == SDLK_q && (mod & KMOD_CTRL)) return send("quit");
    if (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT))) return send("fullscreen");
    if (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return;
    static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    static const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    if (k >= SDLK_a && k <= SDLK_h) return send(letters[k - SDLK_a]);
    if (k >= SDLK_1 && k <= SDLK_8) return send(digits[k - SDLK_1]);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_8) return send(digits[k - SDLK_KP_1]);
    switch (k) {
    case SDLK_UP: return send("up");
    case SDLK_DOWN: return send("down");
    case SDLK_LEFT: return send("left");
    case SDLK_RIGHT: return send("right");
    case SDLK_PAGEUP: return send("pageup");
    case SDLK_PAGEDOWN: return send("pagedown");
    case SDLK_HOME: return send("home");
    case SDLK_END: return send("end");
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return send("return");
    case SDLK_SPACE: return send("space");
    default: return;
    }
}

void AppWindow::handlePad(const SDL_Event& e) {
    auto send = [this](const char* name) {
        if (onKey) onKey(name);
    };
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.emplace_back(pad);
        watchPads();
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(pads_, [&](const sdl::PadPtr& pad) {
            SDL_Joystick* j = SDL_GameControllerGetJoystick(pad.get());
            return j && SDL_JoystickInstanceID(j) == e.cdevice.which;
        });
        watchPads();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: return send("pad-a");
        case SDL_CONTROLLER_BUTTON_B: return send("pad-b");
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return send("pad-up");
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return send("pad-down");
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return send("pad-left");
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return send("pad-right");
        default: return;
        }
    case SDL_CONTROLLERAXISMOTION: {
        // One step per push of the stick: it must come back towards the middle first.
        const int v = e.caxis.value;
        const int dir = v > 16000 ? 1 : v < -16000 ? -1 : 0;
        const bool settled = std::abs(v) < 8000;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            if (dir != 0 && stickX_ == 0) send(dir > 0 ? "pad-right" : "pad-left");
            if (dir != 0) stickX_ = dir;
            else if (settled) stickX_ = 0;
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            if (dir != 0 && stickY_ == 0) send(dir > 0 ? "pad-down" : "pad-up");
            if (dir != 0) stickY_ = dir;
            else if (settled) stickY_ = 0;
        }
        break;
    }
    default: break;
    }
}

namespace {
bool isVirtualPad(SDL_Joystick* j) {
    if (!j) return false;
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return SDL_JoystickIsVirtual(i);
    return false;
}
}  // namespace

void AppWindow::watchPads() {
    std::vector<std::string> files;
    bool unwatched = false;
    for (const sdl::PadPtr& pad : pads_) {
        SDL_Joystick* j = SDL_GameControllerGetJoystick(pad.get());
        const char* path = j ? SDL_JoystickPath(j) : nullptr;
        if (path && path[0] == '/') files.emplace_back(path);
        // A virtual pad is fed by this process, which wakes the loop as it does so.
        else if (!isVirtualPad(j)) unwatched = true;
    }
    const bool watched = padWatcher_ && padWatcher_->watch(files);
    padsPolled_ = unwatched || (!files.empty() && !watched);
    if (!pads_.empty())
        logLine("pads: " + std::to_string(pads_.size()) + " open, " +
                (padsPolled_ ? "read every " + std::to_string(static_cast<int>(kPadPoll * 1000)) + " ms"
                             : std::string("woken by their input")));
}

unsigned AppWindow::windowId() const { return window_ ? SDL_GetWindowID(window_.get()) : 0; }

bool AppWindow::pumpEvents(World& world) {
    // The pads' input since the last pass (and pads plugged in or out) become events now.
    if (initedPads_) SDL_GameControllerUpdate();
    bool keepOpen = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            keepOpen = false;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: keepOpen = false; break;
            case SDL_WINDOWEVENT_MINIMIZED: setActive(true, focused_); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: setActive(false, focused_); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: setActive(minimised_, false); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                setActive(minimised_, true);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                layoutView(false);
                noteNormalPlace();
                break;
            case SDL_WINDOWEVENT_MOVED: noteNormalPlace(); break;
            default: break;
            }
            // The frame is kept in its texture; the window only needs it shown again.
            presentPending_ = true;
            showWhole_ = true;
            if (!frame_ && drawer_) drawer_->invalidate();
            break;
        // The frame texture's pixels are gone: draw it whole again.
        case SDL_RENDER_TARGETS_RESET:
            showWhole_ = true;
            if (drawer_) drawer_->invalidate();
            presentPending_ = true;
            break;
        // Every texture is gone: each is made again from its picture or text as it is next
        // drawn, the frame texture at once.
        case SDL_RENDER_DEVICE_RESET:
            if (drawer_) drawer_->dropTextures();
            layoutView(true);
            break;
        // A phone may end a backgrounded app without a word: what is stored goes out now.
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_TERMINATING:
            if (PrefStore* p = services().prefs) p->save();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (onPointer) onPointer();
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                float x, y;
                toDevice(e.button.x, e.button.y, x, y);
                world.queuePress(x, y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                float x, y;
                toDevice(e.button.x, e.button.y, x, y);
                world.queueRelease(x, y);
            }
            break;
        case SDL_MOUSEMOTION:
            toDevice(e.motion.x, e.motion.y, pointerX_, pointerY_);
            if (mouseDown_) routePointerMove(pointerX_, pointerY_);  // a web page follows a drag
            break;
        case SDL_MOUSEWHEEL: {
            const float notches = e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
            routeWheel(pointerX_, pointerY_, -notches * 60.0f);
            break;
        }
        case SDL_SYSWMEVENT:
            noteSystemKeyEvent(e);
            continue;  // keeps the key code it noted for the key event that follows
        case SDL_KEYDOWN:
            // A key already down when the focus came was pressed for another window, or
            // before the game started: its presses (the key's own repeats) are not ours.
            if (lastSystemKey_ >= 0 && heldAtFocus_.test(static_cast<size_t>(lastSystemKey_))) break;
            handleKey(e, world);
            break;
        case SDL_KEYUP:
            if (lastSystemKey_ >= 0) heldAtFocus_.reset(static_cast<size_t>(lastSystemKey_));
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERAXISMOTION:
            handlePad(e);
            break;
        default:
            break;
        }
        lastSystemKey_ = -1;
    }
    return keepOpen;
}

void AppWindow::waitEvents(double seconds) {
    if (padsPolled_) seconds = std::min(seconds, kPadPoll);
    if (!std::isfinite(seconds)) {
        SDL_WaitEvent(nullptr);
        return;
    }
    // Rounded up: waking a millisecond early only to sleep again is a wasted wake-up.
    int ms = static_cast<int>(std::min(std::ceil(seconds * 1000), 1.0e9));
    if (ms <= 0) return;
    SDL_WaitEventTimeout(nullptr, ms);
}

void AppWindow::followScreen(const World& world) {
    if (world.screenWidth() == screenW_ && world.screenHeight() == screenH_) return;
    screenW_ = world.screenWidth(), screenH_ = world.screenHeight();
    layoutView(true);
}

bool AppWindow::drawIfNeeded(World& world) {
    if (!drawer_) return false;
    followScreen(world);
    if (frame_) {
        SDL_SetRenderTarget(renderer_.get(), frame_.get());
        const bool drew = drawFrame(world);
        if (!drew && !presentPending_) return false;
        present();
        return drew;
    }
    const bool draw = drawer_->needsDraw(world);
    if (!draw && !presentPending_) return false;
    // No frame texture: straight into the window, whole every time (the back buffer is
    // not kept after presenting).
    SDL_RenderSetViewport(renderer_.get(), nullptr);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const SDL_Rect view{viewX_, viewY_, frameW_, frameH_};
    SDL_RenderSetViewport(renderer_.get(), &view);
    drawer_->drawFull(world);
    lastDrawFull_ = true;
    SDL_RenderPresent(renderer_.get());
    presentPending_ = false;
    return draw;
}

bool AppWindow::drawFrame(World& world) {
    if (!drawer_->drawIfChanged(world)) return false;
    lastDrawFull_ = drawer_->lastStats().full;
    drewSinceSettle_ = true;
    const auto& rects = drawer_->lastRects();
    unshown_.insert(unshown_.end(), rects.begin(), rects.end());
    return true;
}

void AppWindow::settle() {
    if (!drewSinceSettle_ || !drawer_) return;
    drewSinceSettle_ = false;
    drawer_->releaseHidden();
#ifdef __GLIBC__
    // Decoding and scaling pictures leaves free holes glibc keeps for itself.
    malloc_trim(0);
#endif
}

void AppWindow::present() {
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    const SDL_Rect view{viewX_, viewY_, frameW_, frameH_};
    if (software_ && !showWhole_) {
        // The software renderer's window surface keeps what it showed: only what changed
        // since is copied, and only those rectangles go to the X server (a flipping stone,
        // not the whole window).
        std::vector<SDL_Rect> sent;
        SDL_SetRenderTarget(renderer_.get(), frame_.get());
        std::vector<std::pair<SDL_Rect, SDL_Rect>> byCopy;
        for (const PixelRect& r : unshown_) {
            const SDL_Rect from{r.x, r.y, r.w, r.h}, to{r.x + viewX_, r.y + viewY_, r.w, r.h};
            // Draws between two presents may repeat a rectangle.
            if (std::any_of(sent.begin(), sent.end(), [&](const SDL_Rect& s) {
                    return s.x <= to.x && s.y <= to.y && s.x + s.w >= to.x + to.w && s.y + s.h >= to.y + to.h;
                }))
                continue;
            if (!copyToWindow(r)) byCopy.emplace_back(from, to);
            sent.push_back(to);
        }
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        for (const auto& [from, to] : byCopy) SDL_RenderCopy(renderer_.get(), frame_.get(), &from, &to);
        unshown_.clear();
        presentPending_ = false;
        if (sent.empty()) return;
        SDL_RenderFlush(renderer_.get());
        if (SDL_UpdateWindowSurfaceRects(window_.get(), sent.data(), static_cast<int>(sent.size())) == 0) return;
        // The window surface was remade (a resize SDL has not told the renderer of yet).
        showWhole_ = true;
        SDL_SetRenderTarget(renderer_.get(), nullptr);
    }
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, &view);
    // An accelerated renderer's back buffer holds nothing once shown.
    showWhole_ = !software_;
    unshown_.clear();
    SDL_RenderPresent(renderer_.get());
    presentPending_ = false;
}

bool AppWindow::copyToWindow(const PixelRect& r) {
    // SDL's copy from the frame's ARGB to the window's XRGB goes pixel by pixel (a sixth of
    // what a fade frame costs); reading the frame into the window's pixels goes a row at a
    // time. The frame's alpha lands in the spare byte, which an XRGB window does not show
    // (clearing it, as SDL's copy does, costs more than the copy saves).
    const SDL_Rect from{r.x, r.y, r.w, r.h}, to{r.x + viewX_, r.y + viewY_, r.w, r.h};
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (!ws || ws->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(ws)) return false;
    if (to.x < 0 || to.y < 0 || to.w <= 0 || to.h <= 0 || to.x + to.w > ws->w || to.y + to.h > ws->h) return false;
    auto* dst = static_cast<Uint8*>(ws->pixels) + static_cast<std::ptrdiff_t>(to.y) * ws->pitch + to.x * 4;
    if (SDL_RenderReadPixels(renderer_.get(), &from, SDL_PIXELFORMAT_ARGB8888, dst, ws->pitch) != 0) return false;
    return true;
}

double AppWindow::framePace(double step) const { return software_ && lastDrawFull_ ? 2 * step : step; }

bool AppWindow::readFrame(World& world, FramePixels& out) {
    if (!drawer_) return false;
    followScreen(world);
    if (!frame_) {
        // Without a frame texture the back buffer is gone after presenting: draw once more.
        const SDL_Rect view{viewX_, viewY_, frameW_, frameH_};
        SDL_RenderSetViewport(renderer_.get(), &view);
        drawer_->drawFull(world);
        presentPending_ = true;
        return tr::readFrame(renderer_.get(), frameW_, frameH_, out);
    }
    SDL_SetRenderTarget(renderer_.get(), frame_.get());
    if (drawFrame(world)) presentPending_ = true;
    bool ok = tr::readFrame(renderer_.get(), frameW_, frameH_, out);
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    return ok;
}

}  // namespace tr
