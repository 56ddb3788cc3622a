// Draws a World into an SDL_Renderer: the main camera's background, the world sprites,
// then the UI canvases.
//
// Only what can be seen is drawn: nothing that large opaque pictures above it hide,
// and, while the target keeps its pixels from frame to frame, only the rectangles that
// changed since the last frame (see FrameDiff.h). Pictures are scaled once, when first
// drawn at a size, to the pixels they cover, and copied 1:1 from then on. The output is
// the world's screen size, or that scaled (setOutput: a window's real pixels), in which
// case pictures and texts are made at the scaled size, not magnified afterwards.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DrawList.h"
#include "platform/FrameDiff.h"
#include "platform/sdl/SdlPtr.h"


namespace tr {

class World;
struct Sprite;

// The font file fontconfig picks for Japanese text (IPA Gothic when installed); "" when none.
std::string findUiFontFile();

// Process-wide SDL_image / SDL_ttf set-up; safe to call any number of times.
void sdlMediaInit();

// Draws ARGB8888 pixels `src` over `dst` at `alpha`, tinted by (r, g, b): the same bytes
// SDL's software blitter gives a picture with alpha or colour modulation, in a fraction of
// its time (its general path divides per channel). Rows are `pitch` bytes apart.
void blendOver(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                     std::uint8_t alpha, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The same with what lies under read from `under` and the result written to `dst`.
void blendOverInto(const std::uint32_t* src, int srcPitch, const std::uint32_t* under, int underPitch,
                   std::uint32_t* dst, int dstPitch, int w, int h, std::uint8_t alpha, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b);

// A drawn frame read back from a renderer: 32-bit ARGB rows without padding.
struct FramePixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};
// Reads w x h from the top-left of the renderer's current target; false (logged) on failure.
bool readFrame(SDL_Renderer* renderer, int w, int h, FramePixels& out);

class WorldRenderer {
public:
    explicit WorldRenderer(SDL_Renderer* renderer);
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Draws one frame (does not present it): only what changed when the target still holds
    // the last frame this renderer drew, else all of it.
    void draw(World& world);
    // Draws the whole frame whatever changed.
    void drawFull(World& world);
    // draw() when something visible differs from the last drawn frame (the change check
    // walks every object once, where needsDraw() then draw() walk them twice); true if it drew.
    bool drawIfChanged(World& world);
    // True when something visible differs from the last drawn frame.
    bool needsDraw(World& world);
    // The next needsDraw() says yes and the next draw is whole (the target was lost, ...).
    void invalidate() { haveLast_ = false, targetKept_ = false; }
    // False when the target does not keep its pixels between frames: every draw is whole.
    void setTargetRetained(bool kept) { retained_ = kept; }
    // Draws the world at `scale` output pixels per screen pixel into w x h (0 x 0 at scale
    // 1: the world's screen size).
    void setOutput(int w, int h, float scale);
    // Forgets every texture it made (the device that held them was reset): each is made
    // again from its source when next drawn, and the next draw is whole.
    void dropTextures();
    // Lets go of the large sprite textures the last frame did not show (screens under an
    // opaque one, pictures off screen): a loop going idle hands their memory back. A picture
    // shown again is made again, pixel for pixel the same.
    void releaseHidden();

    // Blends fading or tinted pictures and texts with blendOver (software renderers only);
    // off, SDL blends them itself (tests compare the two).
    void setOwnBlend(bool on) { ownBlend_ = on; }

    SDL_Renderer* sdl() const { return r_; }
    // Text textures currently cached (tests of the cache).
    size_t cachedTexts() const { return texts_.size(); }
    // Sprite textures held, over every size (tests of the release).
    size_t cachedSpriteTextures() const;
    // What the last draw did (tests, benchmarks).
    struct Stats {
        bool full = false;
        int rects = 0;         // rectangles drawn (0 when nothing changed)
        long long area = 0;    // pixels drawn
        int visible = 0;       // commands above the topmost opaque full-screen one
        int drawn = 0;         // draw calls made
        int ownBlends = 0;     // fading or tinted draws blended by blendOver
    };
    const Stats& lastStats() const { return stats_; }
    // Textures made so far, pictures and texts (tests of what a reset makes again).
    long long texturesMade() const { return texturesMade_; }
    // The rectangles the last draw drew (the whole screen when it drew all of it).
    const std::vector<PixelRect>& lastRects() const { return rects_; }

private:
    struct TextKey {
        std::string text;
        int size;
        bool bold;
        int wrap;
        int align;
        auto tie() const { return std::tie(text, size, bold, wrap, align); }
        bool operator<(const TextKey& o) const { return tie() < o.tie(); }
    };
    struct TextTex {
        sdl::TexturePtr tex;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };

    struct SpriteTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        bool opaque = false;
    };
    // One command as it will be drawn: texture, whole-pixel place, what it touches.
    struct Placed {
        const DrawCommand* cmd = nullptr;
        SDL_Texture* tex = nullptr;
        Rect dst;
        bool opaque = false;  // covers dst with opaque pixels
        FrameItem item;
    };

    // `signature` is the world's drawSignature() as this frame draws it.
    void render(World& world, bool full, std::uint64_t signature);
    bool placeCommand(const DrawCommand& d, Placed& out);
    SpriteTex spriteTexture(const Sprite& s, int w, int h);
    TTF_Font* font(int pixelSize, bool bold);
    // laidOutSize/laidOutWrap: the size and width the text was laid out at (differ from
    // size and wrap when the output is scaled).
    const TextTex* textTexture(const std::string& text, int size, bool bold, int wrap, int align, int laidOutSize,
                               int laidOutWrap);
    // `clip`: the rectangle this pass draws into.
    void execute(const Placed& p, const PixelRect& clip);
    // A fading or tinted picture or text drawn 1:1 inside `clip`; false when it must go to SDL.
    bool blendByHand(const Placed& p, const PixelRect& clip, std::uint8_t alpha);
    // The topmost opaque picture over the whole screen that fades and can be blended by
    // hand, or -1.
    int fadingCover(int sw, int sh) const;
    // Reads back the frame drawn so far as what lies under the fade, `key` naming it.
    void keepUnder(int sw, int sh, std::uint64_t key);
    // Draws the fading cover over the kept pixels.
    void blendOverKept(const Placed& p, int sw, int sh);
    bool scratchAtLeast(int w, int h);
    // A texture of the surface; in software one whose pixels can be read back.
    sdl::TexturePtr makeTexture(SDL_Surface* surf);
    void trimTextCache();
    void releaseUnusedSprites(World& world);
    // Every texture this renderer made (before the renderer goes).
    void releaseTextures();

    SDL_Renderer* r_;
    std::uint64_t id_;
    bool software_ = false;
    bool ownBlend_ = true;
    // Where blendByHand mixes pixels before they are copied back; grows to the largest.
    sdl::TexturePtr fadeScratch_;
    int fadeScratchW_ = 0, fadeScratchH_ = 0;
    // What lies under a fading cover, and the hash of what drew it (0: nothing kept).
    std::vector<std::uint32_t> under_;
    std::uint64_t underKey_ = 0;
    // Textures this renderer made for sprites, so they go with the renderer.
    std::vector<std::weak_ptr<void>> spriteHolders_;
    std::string fontFile_;
    bool fontChosen_ = false;
    bool fontMissingLogged_ = false;
    // Declared before the textures drawn with them; both held here only.
    std::map<std::pair<int, bool>, sdl::FontPtr> fonts_;
    std::map<TextKey, TextTex> texts_;
    DrawList list_;
    std::vector<std::pair<int, int>> laidOut_;  // per text command at a scaled output: size, width before
    std::vector<Placed> placed_;
    std::vector<SDL_Texture*> shown_;  // the textures the last frame showed, sorted
    Occluders occluders_;
    long long screenArea_ = 0;
    std::vector<PixelRect> rects_;
    long long draws_ = 0;
    long long stamp_ = 0, stampFrame_ = -1;  // drawn world frames, and the last one
    std::uint64_t last_ = 0;
    bool haveLast_ = false;
    bool retained_ = true;
    bool targetKept_ = false;  // the target holds the frame lastFrame_ describes
    int outW_ = 0, outH_ = 0;
    float scale_ = 1;
    long long texturesMade_ = 0;
    FrameDiff lastFrame_;
    Stats stats_;
};

}  // namespace tr
