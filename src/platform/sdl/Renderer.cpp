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

// FNV-1a over the values that decide what a frame looks like.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T> void add(const T& v) { bytes(&v, sizeof v); }
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
    void add(const Color& c) { add(c.r), add(c.g), add(c.b), add(c.a); }
    void add(const Vec3& v) { add(v.x), add(v.y), add(v.z); }
    void add(const Rect& r) { add(r.x), add(r.y), add(r.w), add(r.h); }
};

enum HAlign { Left = 0, Center = 1, Right = 2 };
enum VAlign { Upper = 0, Middle = 1, Lower = 2 };

void parseAlignment(const std::string& a, int& h, int& v) {
    h = a.find("left") != std::string::npos ? Left : a.find("right") != std::string::npos ? Right : Center;
    v = a.find("upper") != std::string::npos ? Upper : a.find("lower") != std::string::npos ? Lower : Middle;
}

// Enabled canvases, lowest sort order first; on equal order, scene order (later on top).
std::vector<Canvas*> canvasesInDrawOrder(World& world) {
    std::vector<Canvas*> out;
    world.forEachObject(
        [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            if (auto* c = o.getComponent<Canvas>(); c && c->enabled) out.push_back(c);
        },
        false);
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

template <class Fn> void forEachUiNode(Object& o, bool isRoot, const Fn& fn) {
    if (!o.activeInHierarchy()) return;
    if (!isRoot && o.getComponent<Canvas>()) return;  // a nested canvas draws in its own turn
    fn(o);
    for (auto& ch : o.children()) forEachUiNode(*ch, false, fn);
}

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
    TTF_SetFontWrappedAlign(f, align == Left ? TTF_WRAPPED_ALIGN_LEFT
                               : align == Right ? TTF_WRAPPED_ALIGN_RIGHT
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
    Camera* cam = Camera::main();
    Color bg = cam ? cam->backgroundColor : Color{0, 0, 0, 1};
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, channel(bg.r), channel(bg.g), channel(bg.b), 255);
    SDL_RenderClear(r_);
    drawWorld(world);
    drawUi(world);
    trimTextCache();
    last_ = signature(world);
    haveLast_ = true;
}

bool WorldRenderer::needsDraw(World& world) { return !haveLast_ || signature(world) != last_; }

void WorldRenderer::drawWorld(World& world) {
    Camera* cam = Camera::main();
    if (!cam || cam->orthographicSize <= 0) return;
    const int sw = world.screenWidth(), sh = world.screenHeight();
    const float pxPerUnit = sh / (2 * cam->orthographicSize);
    struct Item {
        SpriteRenderer* r;
        int order;
        float z;
    };
    std::vector<Item> items;
    world.forEachObject(
        [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            for (auto& c : o.components()) {
                auto* r = dynamic_cast<SpriteRenderer*>(c.get());
                if (r && r->enabled && r->sprite && r->color.a > 0) items.push_back({r, r->sortingOrder, o.worldPosition().z});
            }
        },
        false);
    // Sorting order first, then farther (larger z) first; otherwise scene order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.z > b.z;
    });
    for (auto& it : items) {
        Object& o = it.r->object();
        Vec3 p = o.worldPosition(), s = o.worldScale();
        float w = it.r->sprite->width() * s.x * pxPerUnit, h = it.r->sprite->height() * s.y * pxPerUnit;
        if (w == 0 || h == 0) continue;
        SDL_Texture* t = spriteTexture(*it.r->sprite);
        if (!t) continue;
        Vec2 c = cam->worldToScreen(p.x, p.y, sw, sh);
        SDL_FRect dst{c.x - std::abs(w) / 2, c.y - std::abs(h) / 2, std::abs(w), std::abs(h)};
        if (dst.x > sw || dst.y > sh || dst.x + dst.w < 0 || dst.y + dst.h < 0) continue;
        int flip = (w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (h < 0 ? SDL_FLIP_VERTICAL : 0);
        const Color& col = it.r->color;
        SDL_SetTextureColorMod(t, channel(col.r), channel(col.g), channel(col.b));
        SDL_SetTextureAlphaMod(t, channel(col.a));
        SDL_RenderCopyExF(r_, t, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
}

void WorldRenderer::drawUi(World& world) {
    for (Canvas* canvas : canvasesInDrawOrder(world)) {
        const float sf = canvas->scaleFactor();
        forEachUiNode(canvas->object(), true, [&](Object& o) {
            auto* rt = o.getComponent<RectTransform>();
            if (!rt) return;
            for (auto& c : o.components()) {
                if (auto* img = dynamic_cast<Image*>(c.get())) {
                    if (!img->enabled || img->color.a <= 0) continue;
                    Rect r = rt->screenRect();
                    if (r.w == 0 || r.h == 0) continue;
                    SDL_FRect dst{std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::abs(r.w), std::abs(r.h)};
                    const Color& col = img->color;
                    if (img->sprite) {
                        SDL_Texture* t = spriteTexture(*img->sprite);
                        if (!t) continue;
                        int flip = (r.w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (r.h < 0 ? SDL_FLIP_VERTICAL : 0);
                        SDL_SetTextureColorMod(t, channel(col.r), channel(col.g), channel(col.b));
                        SDL_SetTextureAlphaMod(t, channel(col.a));
                        SDL_RenderCopyExF(r_, t, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
                    } else {
                        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
                        SDL_SetRenderDrawColor(r_, channel(col.r), channel(col.g), channel(col.b), channel(col.a));
                        SDL_RenderFillRectF(r_, &dst);
                    }
                } else if (auto* txt = dynamic_cast<Text*>(c.get())) {
                    if (!txt->enabled || txt->text.empty() || txt->color.a <= 0) continue;
                    Rect r = rt->screenRect();
                    int size = static_cast<int>(std::lround(txt->fontSize * sf * std::abs(o.worldScale().y)));
                    if (size < 1 || r.w <= 0) continue;
                    int ha, va;
                    parseAlignment(txt->alignment, ha, va);
                    const TextTex* tt = textTexture(txt->text, size, txt->bold, static_cast<int>(r.w), ha);
                    if (!tt) continue;
                    float x = ha == Left ? r.x : ha == Right ? r.x + r.w - tt->w : r.x + (r.w - tt->w) / 2;
                    float y = va == Upper ? r.y : va == Lower ? r.y + r.h - tt->h : r.y + (r.h - tt->h) / 2;
                    SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(tt->w), static_cast<float>(tt->h)};
                    const Color& col = txt->color;
                    SDL_SetTextureColorMod(tt->tex, channel(col.r), channel(col.g), channel(col.b));
                    SDL_SetTextureAlphaMod(tt->tex, channel(col.a));
                    SDL_RenderCopyF(r_, tt->tex, nullptr, &dst);
                }
            }
        });
    }
}

std::uint64_t WorldRenderer::signature(World& world) const {
    Hasher h;
    h.add(world.screenWidth()), h.add(world.screenHeight());
    if (Camera* cam = Camera::main()) {
        h.add(static_cast<const void*>(cam));
        h.add(cam->orthographicSize);
        h.add(cam->backgroundColor);
        h.add(cam->object().worldPosition());
    }
    world.forEachObject(
        [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            bool any = false;
            for (auto& c : o.components()) {
                if (auto* r = dynamic_cast<SpriteRenderer*>(c.get())) {
                    any = true;
                    h.add(r->enabled);
                    if (!r->enabled) continue;
                    h.add(static_cast<const void*>(r->sprite.get()));
                    h.add(r->color);
                    h.add(r->sortingOrder);
                } else if (auto* cv = dynamic_cast<Canvas*>(c.get())) {
                    any = true;
                    h.add(cv->enabled), h.add(cv->sortOrder);
                } else if (auto* img = dynamic_cast<Image*>(c.get())) {
                    any = true;
                    h.add(img->enabled);
                    if (!img->enabled) continue;
                    h.add(static_cast<const void*>(img->sprite.get()));
                    h.add(img->color);
                } else if (auto* t = dynamic_cast<Text*>(c.get())) {
                    any = true;
                    h.add(t->enabled);
                    if (!t->enabled) continue;
                    h.add(t->text), h.add(t->fontSize), h.add(t->alignment), h.add(t->bold);
                    h.add(t->color);
                }
            }
            if (!any) return;
            h.add(static_cast<const void*>(&o));
            h.add(o.worldPosition());
            h.add(o.worldScale());
            if (auto* rt = o.getComponent<RectTransform>()) h.add(rt->screenRect());
        },
        false);
    return h.h;
}

}  // namespace tr
