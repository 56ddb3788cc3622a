// The desktop window: a resizable portrait window showing the device's screen as large
// as it fits, letterboxed. The game always sees the device's pixels; the frame is drawn at
// the window's real pixel size (HiDPI included), so pictures and texts are made as sharp
// as the window shows them. The mouse is a touch, Escape is the back key, the close button
// asks to quit; the keyboard and a gamepad play through onKey.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FrameDiff.h"
#include "platform/sdl/SdlPtr.h"

struct _SDL_Joystick;

union SDL_Event;

namespace tr {

class World;
class WorldRenderer;
class PadWatcher;
struct FramePixels;
struct WindowPlace;

class AppWindow {
public:
    AppWindow();
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // How open() draws: "auto" (software without a GPU or on a CPU-drawn GL, else
    // accelerated), "software" or "accelerated".
    void setRendererChoice(std::string choice) { rendererChoice_ = std::move(choice); }
    // A window of (about) the given window size showing a device screen of screenW x screenH.
    bool open(const std::string& title, int screenW, int screenH, int windowW, int windowH, std::string* error);
    // Where the window's size, position and full screen are kept between runs (window.json
    // in the data folder): a window opened without a size goes back there, and the place
    // is written when the window goes. "" keeps nothing.
    void setPlaceFile(std::string path) { placeFile_ = std::move(path); }
    // Writes the window's place to the place file now.
    bool rememberPlace();
    // The largest 9:16 portrait size that fits the desktop comfortably, at most 540 x 960.
    static void defaultScreenSize(int& w, int& h);
    // A message box for a reason the game cannot run, when there is a display to show it on;
    // waits for the player to close it.
    static void showError(const std::string& title, const std::string& text);
    // A first window's size showing a screen of w x h: about 80 % of the desktop's height.
    static void fitToDesktop(int w, int h, int& ww, int& wh);

    // Handles the waiting events: touches and the back key go to the world's input queue.
    // False when the player closed the window.
    bool pumpEvents(World& world);
    // Waits for an event for at most `seconds` (an idle frame costs no CPU). With a pad
    // open that has no device file to wait on, at most a pad poll's time.
    static constexpr double kPadPoll = 0.015;
    void waitEvents(double seconds);
    // Draws when something visible changed and presents (also when the window needs it
    // shown again); true when it drew.
    bool drawIfNeeded(World& world);
    // The loop is about to sleep for a while: the pictures the last frame did not show are
    // let go of and the heap's free pages go back to the system (once per burst of drawing).
    void settle();
    // The frame as drawn (brought up to date first if the world changed since), at the
    // frame's size.
    bool readFrame(World& world, FramePixels& out);
    // The drawn frame's size in the window's pixels.
    int frameWidth() const { return frameW_; }
    int frameHeight() const { return frameH_; }
    WorldRenderer* drawer() const { return drawer_.get(); }
    // The shortest time between frames while something moves: a step, but two while the
    // CPU draws the whole screen every frame (a full-screen fade in software), which
    // halves its cost and still looks smooth.
    double framePace(double step) const;
    bool software() const { return software_; }

    SDL_Window* sdlWindow() const { return window_.get(); }
    unsigned windowId() const;

    // Keys of keyboard and gamepad play, by their script names (platform/Focus.h).
    std::function<void(const std::string& key)> onKey;
    // Any mouse or touch input (the focus ring hides).
    std::function<void()> onPointer;
    // The window became shown and focused (true) or minimised or unfocused (false).
    std::function<void(bool active)> onActive;
    void toggleFullscreen();
    // The window's icon, from a PNG; a missing file leaves the default.
    void setIcon(const std::string& pngPath);

private:
    // The kept place when it is on a screen there is now.
    bool keptPlace(WindowPlace& out) const;
    // Notes the windowed size and position while the window is neither full screen nor
    // maximised: what the window goes back to, and what is kept.
    void noteNormalPlace();
    void handleKey(const SDL_Event& e, World& world);
    // Notes what the window system says of the keys: those down as the focus came, and
    // the key code of the key event that follows.
    void noteSystemKeyEvent(const SDL_Event& e);
    void handlePad(const SDL_Event& e);
    void setActive(bool minimised, bool focused);
    // Fits the device screen into the window's output pixels: the frame's size and place,
    // a new frame texture when its size changed (or `remake`: the old one is lost).
    void layoutView(bool remake);
    // The device's screen changed size (the script's screen): the frame is laid out for it.
    void followScreen(const World& world);
    // A window position (SDL's window coordinates) in device pixels.
    void toDevice(int x, int y, float& dx, float& dy) const;
    // Everything SDL gave this window, dependents first; also what a failed open() leaves.
    void release();

    sdl::WindowPtr window_;
    sdl::RendererPtr renderer_;
    std::unique_ptr<WorldRenderer> drawer_;  // its textures belong to renderer_
    sdl::TexturePtr frame_;                  // the drawn frame, frameW_ x frameH_
    int screenW_ = 0, screenH_ = 0;          // the device's screen
    int frameW_ = 0, frameH_ = 0;
    int viewX_ = 0, viewY_ = 0;              // where the frame sits in the output
    int maxTexture_ = 0;                     // the renderer's largest texture side (0: any)
    bool frameMissingLogged_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;  // before full screen
    bool presentPending_ = false;
    bool software_ = false;
    bool lastDrawFull_ = false;
    bool drewSinceSettle_ = false;
    // What changed in the frame since it was last shown; the whole window is shown when
    // `showWhole_` (it was uncovered, resized, or its renderer cannot keep what it showed).
    std::vector<PixelRect> unshown_;
    bool showWhole_ = true;
    void present();
    // Copies `r` of the frame to its place in the window's own pixels; false when they are
    // not plain XRGB it can write (then SDL copies).
    bool copyToWindow(const PixelRect& r);
    // Draws into the frame what changed, noting it for the next present; false when
    // nothing had.
    bool drawFrame(World& world);
    bool mouseDown_ = false;
    bool initedPads_ = false;
    std::vector<sdl::PadPtr> pads_;
    // The open pads' device files are waited on by this thread; padsPolled_: one has none
    // (or it cannot be read here), so the loop reads the pads on a timer instead.
    std::unique_ptr<PadWatcher> padWatcher_;
    bool padsPolled_ = false;
    void watchPads();
    int stickX_ = 0, stickY_ = 0;  // the left stick's last direction, -1, 0 or 1
    bool minimised_ = false, focused_ = true;
    // Keys that were down when the window gained the focus, by the window system's key
    // code, until released; the code of the key event being read (-1: none).
    std::bitset<256> heldAtFocus_;
    int lastSystemKey_ = -1;
    float pointerX_ = -1, pointerY_ = -1;  // the mouse, in device pixels
    std::string rendererChoice_ = "auto";
    std::string placeFile_;
    int normalX_ = 0, normalY_ = 0, normalW_ = 0, normalH_ = 0;
};

}  // namespace tr
