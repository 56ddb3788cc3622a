#include "platform/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/Assets.h"
#include "platform/DrawList.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

namespace {

std::atomic<std::uint64_t> nextRendererId{1};

// What a sprite keeps in Sprite::backend: one texture per renderer that drew it.
struct SpriteTextures {
    std::vector<std::pair<std::uint64_t, SDL_Texture*>> textures;
    bool failed = false;
    ~SpriteTextures() {
        for (auto& [id, t] : textures) SDL_DestroyTexture(t);
    }
};

Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

void sdlMediaInit() {
    static bool done = false;
    if (done) return;
    done = true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) logLine(std::string("render: PNG support missing: ") + IMG_GetError());
    if (TTF_Init() != 0) logLine(std::string("render: font library failed: ") + TTF_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
}

std::string findUiFontFile() {
    static std::string cached;
    static bool looked = false;
    if (looked) return cached;
    looked = true;
    if (!FcInit()) return cached;
    // IPA Gothic so that Japanese renders (the proportional cut first: Latin text reads better
    // in it); then anything that covers Japanese; then any sans.
    const char* queries[] = {"IPAPGothic", "IPAGothic", ":lang=ja", "sans-serif"};
    for (const char* q : queries) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(q));
        if (!pat) continue;
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        FcPatternDestroy(pat);
        if (!match) continue;
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        bool wanted = false;
        std::string path;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
            std::string fam = reinterpret_cast<char*>(family);
            // fontconfig always answers something; for a named family only take that family.
            wanted = q[0] == ':' || std::strcmp(q, "sans-serif") == 0 || fam.find("IPA") != std::string::npos;
        }
        FcPatternDestroy(match);
        if (wanted && !path.empty()) {
            cached = path;
            break;
        }
    }
    // The path is all we keep; fontconfig's caches can go.
    FcFini();
    return cached;
}

WorldRenderer::WorldRenderer(SDL_Renderer* renderer) : r_(renderer), id_(nextRendererId++) {
    sdlMediaInit();
    fontFile_ = findUiFontFile();
}

WorldRenderer::~WorldRenderer() {
    for (auto& w : spriteHolders_) {
        auto p = w.lock();
        if (!p) continue;
        auto* st = static_cast<SpriteTextures*>(p.get());
        std::erase_if(st->textures, [this](auto& e) {
            if (e.first != id_) return false;
            SDL_DestroyTexture(e.second);
            return true;
        });
    }
    for (auto& [k, t] : texts_) SDL_DestroyTexture(t.tex);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

SDL_Texture* WorldRenderer::spriteTexture(const Sprite& s) {
    if (s.file.empty()) return nullptr;  // a size-only sprite (tests) has no picture
    if (!s.backend) s.backend = std::make_shared<SpriteTextures>();
    auto* st = static_cast<SpriteTextures*>(s.backend.get());
    for (auto& [id, t] : st->textures)
        if (id == id_) return t;
    if (st->failed) return nullptr;
    SDL_Surface* surf = IMG_Load(s.file.c_str());
    if (!surf) {
        st->failed = true;
        logLine("render: cannot load " + s.file + ": " + IMG_GetError());
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, surf);
    SDL_FreeSurface(surf);
    if (!t) {
        st->failed = true;
        logLine("render: cannot make a texture of " + s.file + ": " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    st->textures.emplace_back(id_, t);
    std::erase_if(spriteHolders_, [](auto& w) { return w.expired(); });
    spriteHolders_.push_back(s.backend);
    return t;
}

TTF_Font* WorldRenderer::font(int pixelSize, bool bold) {
    auto key = std::make_pair(pixelSize, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (fontFile_.empty()) {
        if (!fontMissingLogged_) logLine("render: no font found; texts are not drawn");
        fontMissingLogged_ = true;
        return nullptr;
    }
    TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), pixelSize);
    if (!f) {
        if (!fontMissingLogged_) logLine("render: cannot open font " + fontFile_ + ": " + TTF_GetError());
        fontMissingLogged_ = true;
        return nullptr;
    }
    if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    fonts_[key] = f;
    return f;
}

const WorldRenderer::TextTex* WorldRenderer::textTexture(const std::string& text, int size, bool bold, int wrap,
                                                         int align) {
    TextKey key{text, size, bold, wrap, align};
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = draws_;
        return &it->second;
    }
    TTF_Font* f = font(size, bold);
    if (!f) return nullptr;
    TTF_SetFontWrappedAlign(f, align == static_cast<int>(TextAlignH::Left)    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == static_cast<int>(TextAlignH::Right) ? TTF_WRAPPED_ALIGN_RIGHT
                                                                              : TTF_WRAPPED_ALIGN_CENTER);
    // White, tinted when drawn, so a colour change reuses the texture.
    SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                       static_cast<Uint32>(std::max(wrap, 0)));
    if (!surf) return nullptr;
    TextTex tt;
    tt.tex = SDL_CreateTextureFromSurface(r_, surf);
    tt.w = surf->w;
    tt.h = surf->h;
    SDL_FreeSurface(surf);
    if (!tt.tex) return nullptr;
    SDL_SetTextureBlendMode(tt.tex, SDL_BLENDMODE_BLEND);
    tt.lastUsed = draws_;
    return &(texts_[key] = tt);
}

void WorldRenderer::trimTextCache() {
    // Texts not drawn for a while (a counter that ran on, a closed screen) are dropped.
    if (draws_ % 120 != 0 && texts_.size() < 512) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (draws_ - it->second.lastUsed > 300) {
            SDL_DestroyTexture(it->second.tex);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void WorldRenderer::draw(World& world) {
    ++draws_;
    buildDrawList(world, list_);
    const Color& bg = list_.background;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, channel(bg.r), channel(bg.g), channel(bg.b), 255);
    SDL_RenderClear(r_);
    for (const DrawCommand& d : list_.commands) execute(d);
    trimTextCache();
    last_ = drawSignature(world);
    haveLast_ = true;
}

bool WorldRenderer::needsDraw(World& world) { return !haveLast_ || drawSignature(world) != last_; }

void WorldRenderer::execute(const DrawCommand& d) {
    const Color& col = d.color;
    switch (d.kind) {
    case DrawCommand::Picture: {
        SDL_Texture* t = spriteTexture(*d.sprite);
        if (!t) return;
        SDL_FRect dst{d.rect.x, d.rect.y, d.rect.w, d.rect.h};
        int flip = (d.flipX ? SDL_FLIP_HORIZONTAL : 0) | (d.flipY ? SDL_FLIP_VERTICAL : 0);
        SDL_SetTextureColorMod(t, channel(col.r), channel(col.g), channel(col.b));
        SDL_SetTextureAlphaMod(t, channel(col.a));
        SDL_RenderCopyExF(r_, t, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    case DrawCommand::Fill: {
        SDL_FRect dst{d.rect.x, d.rect.y, d.rect.w, d.rect.h};
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r_, channel(col.r), channel(col.g), channel(col.b), channel(col.a));
        SDL_RenderFillRectF(r_, &dst);
        return;
    }
    case DrawCommand::Label: {
        const Rect& r = d.rect;
        const TextTex* tt = textTexture(*d.text, d.size, d.bold, static_cast<int>(r.w), static_cast<int>(d.alignH));
        if (!tt) return;
        float x = d.alignH == TextAlignH::Left ? r.x : d.alignH == TextAlignH::Right ? r.x + r.w - tt->w : r.x + (r.w - tt->w) / 2;
        float y = d.alignV == TextAlignV::Upper ? r.y : d.alignV == TextAlignV::Lower ? r.y + r.h - tt->h : r.y + (r.h - tt->h) / 2;
        SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(tt->w), static_cast<float>(tt->h)};
        SDL_SetTextureColorMod(tt->tex, channel(col.r), channel(col.g), channel(col.b));
        SDL_SetTextureAlphaMod(tt->tex, channel(col.a));
        SDL_RenderCopyF(r_, tt->tex, nullptr, &dst);
        return;
    }
    }
}

}  // namespace tr
