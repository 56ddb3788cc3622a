// Draws a World into an SDL_Renderer: the main camera's background, the world sprites,
// then the UI canvases. The renderer's output is taken to be the world's screen size
// (set a logical size on a window renderer for that).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DrawList.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace tr {

class World;
struct Sprite;

// The font file fontconfig picks for Japanese text (IPA Gothic when installed); "" when none.
std::string findUiFontFile();

// Process-wide SDL_image / SDL_ttf set-up; safe to call any number of times.
void sdlMediaInit();

class WorldRenderer {
public:
    explicit WorldRenderer(SDL_Renderer* renderer);
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Draws one frame (does not present it).
    void draw(World& world);
    // True when something visible differs from the last drawn frame.
    bool needsDraw(World& world);
    // The next needsDraw() says yes (window exposed, resized, ...).
    void invalidate() { haveLast_ = false; }

    SDL_Renderer* sdl() const { return r_; }
    // Text textures currently cached (tests of the cache).
    size_t cachedTexts() const { return texts_.size(); }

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
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };

    SDL_Texture* spriteTexture(const Sprite& s);
    TTF_Font* font(int pixelSize, bool bold);
    const TextTex* textTexture(const std::string& text, int size, bool bold, int wrap, int align);
    void execute(const DrawCommand& d);
    void trimTextCache();

    SDL_Renderer* r_;
    std::uint64_t id_;
    // Textures this renderer made for sprites, so they go with the renderer.
    std::vector<std::weak_ptr<void>> spriteHolders_;
    std::string fontFile_;
    bool fontMissingLogged_ = false;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::map<TextKey, TextTex> texts_;
    DrawList list_;
    long long draws_ = 0;
    std::uint64_t last_ = 0;
    bool haveLast_ = false;
};

}  // namespace tr
