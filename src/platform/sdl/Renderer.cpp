#include "platform/sdl/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TR_BLEND_AVX2 1
#endif

#include "platform/Assets.h"
#include "platform/DrawList.h"
#include "platform/Hasher.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

namespace {

std::atomic<std::uint64_t> nextRendererId{1};

// What a sprite keeps in Sprite::backend: its textures, per renderer and size.
struct SpriteTextures {
    struct Sized {
        std::uint64_t renderer;
        int w, h;
        sdl::TexturePtr tex;
        bool opaque;
        long long lastUsed;
        long long made;  // the drawn frame it was made in
    };
    // Sizes asked for but not made yet, with the draw that last asked.
    struct Asked {
        std::uint64_t renderer;
        int w, h;
        long long draw;
    };
    std::vector<Sized> sized;
    std::vector<Asked> asked;
    bool failed = false;
};

// Halves a 32-bit surface with a 2x2 box, weighting colour by alpha so transparent
// neighbours do not darken edges.
sdl::SurfacePtr halve(SDL_Surface* src) {
    int w = std::max(1, src->w / 2), h = std::max(1, src->h / 2);
    sdl::SurfacePtr dst(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!dst) return nullptr;
    for (int y = 0; y < h; ++y) {
        const auto* r0 = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + (2 * y) * src->pitch);
        const auto* r1 = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                         std::min(2 * y + 1, src->h - 1) * src->pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
        for (int x = 0; x < w; ++x) {
            int x1 = std::min(2 * x + 1, src->w - 1);
            Uint32 p[4] = {r0[2 * x], r0[x1], r1[2 * x], r1[x1]};
            unsigned a = 0, r = 0, g = 0, b = 0;
            for (Uint32 q : p) {
                unsigned qa = q >> 24;
                a += qa, r += ((q >> 16) & 255) * qa, g += ((q >> 8) & 255) * qa, b += (q & 255) * qa;
            }
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            out[x] = ((a + 2) / 4) << 24 | ((r + a / 2) / a) << 16 | ((g + a / 2) / a) << 8 | ((b + a / 2) / a);
        }
    }
    return dst;
}

// The picture scaled to w x h: halved while it is twice too large (a box filter keeps fine
// lines), then bilinear to the exact size.
sdl::SurfacePtr scaledTo(SDL_Surface* src, int w, int h) {
    sdl::SurfacePtr cur(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!cur) return nullptr;
    while (cur->w >= 2 * w && cur->h >= 2 * h) {
        cur = halve(cur.get());
        if (!cur) return nullptr;
    }
    if (cur->w == w && cur->h == h) return cur;
    sdl::SurfacePtr dst(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (dst && SDL_SoftStretchLinear(cur.get(), nullptr, dst.get(), nullptr) != 0) {
        // Not every pair of sizes is supported; the blitter's own scaling then.
        SDL_SetSurfaceBlendMode(cur.get(), SDL_BLENDMODE_NONE);
        SDL_BlitScaled(cur.get(), nullptr, dst.get(), nullptr);
    }
    return dst;
}

bool fullyOpaque(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 255) return false;
    }
    return true;
}

// Sizes kept per sprite and renderer: a picture shown at a few sizes keeps each (board
// cells on whole pixels come in up to four); sizes met only in passing (a scale
// animation) are drawn from the nearest kept one.
constexpr size_t kSizesPerSprite = 6;

// Hidden pictures let go of when the loop goes idle: those of at least 1/kReleaseShare of
// the screen.
constexpr long long kReleaseShare = 32;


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
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

WorldRenderer::~WorldRenderer() { releaseTextures(); }

void WorldRenderer::dropTextures() {
    releaseTextures();
    invalidate();
}

void WorldRenderer::setOutput(int w, int h, float scale) {
    if (w == outW_ && h == outH_ && scale == scale_) return;
    // At another scale every picture and text is wanted at another size: made afresh at
    // once, not first drawn from the old sizes.
    if (scale != scale_) releaseTextures();
    outW_ = w, outH_ = h, scale_ = scale;
    invalidate();
}

void WorldRenderer::releaseTextures() {
    // The sprites outlive this renderer (the asset store holds them): only its own sizes go.
    for (auto& w : spriteHolders_)
        if (auto p = w.lock())
            std::erase_if(static_cast<SpriteTextures*>(p.get())->sized, [this](auto& e) { return e.renderer == id_; });
    spriteHolders_.clear();
    texts_.clear();
    fadeScratch_.reset();
    fadeScratchW_ = fadeScratchH_ = 0;
    std::vector<std::uint32_t>().swap(under_);
    underKey_ = 0;
}

WorldRenderer::SpriteTex WorldRenderer::spriteTexture(const Sprite& s, int w, int h) {
    if (s.file.empty() || w <= 0 || h <= 0) return {};  // a size-only sprite (tests) has no picture
    if (!s.backend) s.backend = std::make_shared<SpriteTextures>();
    auto* st = static_cast<SpriteTextures*>(s.backend.get());
    // Every draw of one frame chooses alike: a size not kept is drawn from one made in an
    // earlier frame, else made now.
    SpriteTextures::Sized* best = nullptr;
    for (auto& e : st->sized) {
        if (e.renderer != id_) continue;
        if (e.w == w && e.h == h) {
            e.lastUsed = draws_;
            return {e.tex.get(), e.w, e.h, e.opaque};
        }
        if (e.made == stamp_) continue;
        // The smallest larger one, else the largest.
        long long area = static_cast<long long>(e.w) * e.h, want = static_cast<long long>(w) * h;
        if (!best) {
            best = &e;
        } else {
            long long bestArea = static_cast<long long>(best->w) * best->h;
            bool better = area >= want ? (bestArea < want || area < bestArea) : (bestArea < want && area > bestArea);
            if (better) best = &e;
        }
    }
    if (st->failed) return {};
    // A size asked for in two drawn frames running is one the picture rests at: make it.
    bool make = !best;
    if (!make) {
        const long long stamp = stamp_;
        std::erase_if(st->asked, [&](auto& a) { return a.renderer == id_ && a.draw < stamp - 1; });
        auto it = std::find_if(st->asked.begin(), st->asked.end(),
                               [&](auto& a) { return a.renderer == id_ && a.w == w && a.h == h; });
        if (it == st->asked.end()) st->asked.push_back({id_, w, h, stamp});
        else if (it->draw == stamp - 1) make = true;
    }
    if (!make) {
        best->lastUsed = draws_;
        return {best->tex.get(), best->w, best->h, best->opaque};
    }
    std::erase_if(st->asked, [&](auto& a) { return a.renderer == id_ && a.w == w && a.h == h; });
    sdl::SurfacePtr decoded(IMG_Load(s.file.c_str()));
    if (!decoded) {
        st->failed = true;
        logLine("render: cannot load " + s.file + ": " + IMG_GetError());
        return {};
    }
    sdl::SurfacePtr surf = scaledTo(decoded.get(), w, h);
    decoded.reset();
    const bool opaque = surf && fullyOpaque(surf.get());
    sdl::TexturePtr t = surf ? makeTexture(surf.get()) : nullptr;
    surf.reset();
    if (!t) {
        st->failed = true;
        logLine("render: cannot make a texture of " + s.file + ": " + SDL_GetError());
        return {};
    }
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    // Too many sizes: the one unused longest goes, never one this draw has placed.
    size_t count = std::count_if(st->sized.begin(), st->sized.end(), [&](auto& e) { return e.renderer == id_; });
    if (count >= kSizesPerSprite) {
        auto oldest = st->sized.end();
        for (auto it = st->sized.begin(); it != st->sized.end(); ++it)
            if (it->renderer == id_ && it->lastUsed != draws_ &&
                (oldest == st->sized.end() || it->lastUsed < oldest->lastUsed))
                oldest = it;
        if (oldest != st->sized.end()) st->sized.erase(oldest);
    }
    const bool first = std::none_of(st->sized.begin(), st->sized.end(), [&](auto& e) { return e.renderer == id_; });
    SDL_Texture* made = t.get();
    ++texturesMade_;
    st->sized.push_back({id_, w, h, std::move(t), opaque, draws_, stamp_});
    if (first) {
        std::erase_if(spriteHolders_, [](auto& wp) { return wp.expired(); });
        spriteHolders_.push_back(s.backend);
    }
    return {made, w, h, opaque};
}

size_t WorldRenderer::cachedSpriteTextures() const {
    size_t n = 0;
    for (auto& w : spriteHolders_)
        if (auto p = w.lock())
            for (auto& e : static_cast<SpriteTextures*>(p.get())->sized) n += e.renderer == id_;
    return n;
}

void WorldRenderer::releaseHidden() {
    // What lay under a fade is drawn again at the next one, and the blending's scratch (a
    // whole screen after a fade) is made again when something blends.
    std::vector<std::uint32_t>().swap(under_);
    underKey_ = 0;
    fadeScratch_.reset();
    fadeScratchW_ = fadeScratchH_ = 0;
    // Small pictures cost little to keep and would be made again at every turn (a turn
    // sign, the score's digits).
    const long long minArea = std::max<long long>(1, screenArea_ / kReleaseShare);
    for (auto& w : spriteHolders_)
        if (auto p = w.lock())
            std::erase_if(static_cast<SpriteTextures*>(p.get())->sized, [&](auto& e) {
                return e.renderer == id_ && static_cast<long long>(e.w) * e.h >= minArea &&
                       !std::binary_search(shown_.begin(), shown_.end(), e.tex.get());
            });
}

void WorldRenderer::releaseUnusedSprites(World& world) {
    // A sprite that only the asset store still holds belonged to screens that are gone.
    world.assets().forEachSprite([](const SpriteRef& s) {
        if (s.use_count() == 1 && s->backend) s->backend.reset();
    });
}

TTF_Font* WorldRenderer::font(int pixelSize, bool bold) {
    auto key = std::make_pair(pixelSize, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    if (fontFile_.empty()) {
        if (!fontMissingLogged_) logLine("render: no font found; texts are not drawn");
        fontMissingLogged_ = true;
        return nullptr;
    }
    sdl::FontPtr f(TTF_OpenFont(fontFile_.c_str(), pixelSize));
    if (!f) {
        if (!fontMissingLogged_) logLine("render: cannot open font " + fontFile_ + ": " + TTF_GetError());
        fontMissingLogged_ = true;
        return nullptr;
    }
    if (bold) TTF_SetFontStyle(f.get(), TTF_STYLE_BOLD);
    return (fonts_[key] = std::move(f)).get();
}

const WorldRenderer::TextTex* WorldRenderer::textTexture(const std::string& text, int size, bool bold, int wrap,
                                                         int align, int laidOutSize, int laidOutWrap) {
    TextKey key{text, size, bold, wrap, align};
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = draws_;
        return &it->second;
    }
    TTF_Font* f = font(size, bold);
    if (!f) return nullptr;
    if (laidOutSize != size && wrap > 0 && text.find('\n') == std::string::npos) {
        // Drawn at another size than laid out: a font does not scale exactly, so a line that
        // fits its width at the laid-out size stays one line rather than break and run
        // into the next (a web page's lines are measured to the pixel).
        int w = 0;
        if (TTF_Font* laid = font(laidOutSize, bold); laid && TTF_SizeUTF8(laid, text.c_str(), &w, nullptr) == 0 &&
                                                      w <= laidOutWrap)
            wrap = 0;
    }
    TTF_SetFontWrappedAlign(f, align == static_cast<int>(TextAlignH::Left)    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == static_cast<int>(TextAlignH::Right) ? TTF_WRAPPED_ALIGN_RIGHT
                                                                              : TTF_WRAPPED_ALIGN_CENTER);
    // White, tinted when drawn, so a colour change reuses the texture.
    sdl::SurfacePtr surf(TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                        static_cast<Uint32>(std::max(wrap, 0))));
    if (!surf) return nullptr;
    TextTex tt;
    tt.tex = makeTexture(surf.get());
    tt.w = surf->w;
    tt.h = surf->h;
    if (!tt.tex) return nullptr;
    SDL_SetTextureBlendMode(tt.tex.get(), SDL_BLENDMODE_BLEND);
    ++texturesMade_;
    tt.lastUsed = draws_;
    return &(texts_[key] = std::move(tt));
}

void WorldRenderer::trimTextCache() {
    // Texts not drawn for a while (a counter that ran on, a closed screen) are dropped.
    if (draws_ % 120 != 0 && texts_.size() < 512) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (draws_ - it->second.lastUsed > 300) {
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void WorldRenderer::draw(World& world) { render(world, !retained_ || !targetKept_, drawSignature(world)); }

void WorldRenderer::drawFull(World& world) { render(world, true, drawSignature(world)); }

bool WorldRenderer::drawIfChanged(World& world) {
    const std::uint64_t signature = drawSignature(world);
    if (haveLast_ && signature == last_) return false;
    render(world, !retained_ || !targetKept_, signature);
    return true;
}

bool WorldRenderer::needsDraw(World& world) { return !haveLast_ || drawSignature(world) != last_; }

namespace {

PixelRect boundsOf(const Rect& d) {
    int x0 = static_cast<int>(std::floor(d.x)), y0 = static_cast<int>(std::floor(d.y));
    int x1 = static_cast<int>(std::ceil(d.x + d.w)), y1 = static_cast<int>(std::ceil(d.y + d.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool WorldRenderer::placeCommand(const DrawCommand& d, Placed& p) {
    p = {};
    p.cmd = &d;
    Hasher h;
    h.add(static_cast<int>(d.kind));
    h.add(channel(d.color.r)), h.add(channel(d.color.g)), h.add(channel(d.color.b)), h.add(channel(d.color.a));
    switch (d.kind) {
    case DrawCommand::Picture: {
        PixelRect px = snapToPixels(d.rect);
        SpriteTex t = spriteTexture(*d.sprite, px.w, px.h);
        if (!t.tex) return false;
        p.tex = t.tex;
        p.opaque = t.opaque;
        p.dst = {static_cast<float>(px.x), static_cast<float>(px.y), static_cast<float>(px.w), static_cast<float>(px.h)};
        p.item.clipsExactly = t.w == px.w && t.h == px.h && !d.flipX && !d.flipY;
        h.add(d.flipX), h.add(d.flipY);
        break;
    }
    case DrawCommand::Fill: {
        PixelRect px = snapToPixels(d.rect);
        p.dst = {static_cast<float>(px.x), static_cast<float>(px.y), static_cast<float>(px.w), static_cast<float>(px.h)};
        p.opaque = true;
        break;
    }
    case DrawCommand::Label: {
        const Rect& r = d.rect;
        int laidOutSize = d.size, laidOutWrap = static_cast<int>(r.w);
        if (scale_ != 1) std::tie(laidOutSize, laidOutWrap) = laidOut_[&d - list_.commands.data()];
        const TextTex* tt = textTexture(*d.text, d.size, d.bold, static_cast<int>(r.w), static_cast<int>(d.alignH),
                                        laidOutSize, laidOutWrap);
        if (!tt) return false;
        float x = d.alignH == TextAlignH::Left ? r.x : d.alignH == TextAlignH::Right ? r.x + r.w - tt->w : r.x + (r.w - tt->w) / 2;
        float y = d.alignV == TextAlignV::Upper ? r.y : d.alignV == TextAlignV::Lower ? r.y + r.h - tt->h : r.y + (r.h - tt->h) / 2;
        p.tex = tt->tex.get();
        p.dst = {std::round(x), std::round(y), static_cast<float>(tt->w), static_cast<float>(tt->h)};
        break;
    }
    }
    h.add(static_cast<const void*>(p.tex));
    h.add(p.dst.x), h.add(p.dst.y), h.add(p.dst.w), h.add(p.dst.h);
    p.item.signature = h.h;
    if (d.source) {
        Hasher s;
        s.add(static_cast<int>(d.kind)), s.add(d.source);
        p.item.source = s.h;
    }
    p.item.bounds = boundsOf(p.dst);
    return true;
}

void WorldRenderer::render(World& world, bool full, std::uint64_t signature) {
    ++draws_;
    if (!fontChosen_) {
        // The font shipped with the assets first: a phone has no fontconfig to ask, and
        // reading fontconfig's settings costs a start-up tens of milliseconds.
        fontChosen_ = true;
        std::string shipped = world.assets().root() + "/fonts/ipagp.ttf";
        fontFile_ = fileExists(shipped) ? shipped : findUiFontFile();
    }
    if (world.frameCount() != stampFrame_ || stamp_ == 0) ++stamp_, stampFrame_ = world.frameCount();
    if (draws_ % 30 == 1) releaseUnusedSprites(world);
    buildDrawList(world, list_);
    const int sw = outW_ > 0 ? outW_ : world.screenWidth(), sh = outH_ > 0 ? outH_ : world.screenHeight();
    if (scale_ != 1) {
        // Into output pixels before anything is placed, so pictures and texts are made at
        // the size they are seen.
        laidOut_.resize(list_.commands.size());
        for (size_t i = 0; i < list_.commands.size(); ++i) {
            DrawCommand& d = list_.commands[i];
            if (d.kind == DrawCommand::Label) {
                laidOut_[i] = {d.size, static_cast<int>(d.rect.w)};
                d.size = std::max(1, static_cast<int>(std::lround(d.size * scale_)));
            }
            d.rect = {d.rect.x * scale_, d.rect.y * scale_, d.rect.w * scale_, d.rect.h * scale_};
        }
    }
    // From the top down: a picture that opaque ones above it hide is neither placed nor made,
    // and once they cover the whole screen nothing below is looked at.
    placed_.clear();
    placed_.reserve(list_.commands.size());
    occluders_.reset(sw, sh);
    const PixelRect screen{0, 0, sw, sh};
    screenArea_ = screen.area();
    for (auto it = list_.commands.rbegin(); it != list_.commands.rend() && !occluders_.screenCovered(); ++it) {
        const DrawCommand& d = *it;
        const float right = d.rect.x + d.rect.w, bottom = d.rect.y + d.rect.h;
        if (d.kind != DrawCommand::Label && (d.rect.x >= sw || d.rect.y >= sh || right <= 0 || bottom <= 0)) continue;
        if (d.kind != DrawCommand::Label && occluders_.hide(snapToPixels(d.rect).clipped(sw, sh))) continue;
        Placed p;
        if (!placeCommand(d, p)) continue;
        const PixelRect onScreen = p.item.bounds.clipped(sw, sh);
        if (d.kind == DrawCommand::Label && occluders_.hide(onScreen)) continue;
        placed_.push_back(p);
        if (p.opaque && channel(d.color.a) == 255) occluders_.add(onScreen);
    }
    std::reverse(placed_.begin(), placed_.end());
    shown_.clear();
    for (const Placed& p : placed_)
        if (p.cmd->kind == DrawCommand::Picture) shown_.push_back(p.tex);
    std::sort(shown_.begin(), shown_.end());
    const Color& bg = list_.background;
    FrameDiff now;
    now.width = sw, now.height = sh;
    now.backdrop = (std::uint64_t{channel(bg.r)} << 16) | (std::uint64_t{channel(bg.g)} << 8) | channel(bg.b);
    // Each item takes in which one lies below it (FrameItem::source), so one moved in the
    // order counts as changed.
    std::uint64_t below = 0;
    for (const Placed& p : placed_) {
        FrameItem it = p.item;
        Hasher h;
        h.add(it.signature), h.add(below);
        below = it.source ? it.source : it.signature;
        it.signature = h.h;
        now.items.push_back(it);
    }

    rects_ = full ? std::vector<PixelRect>{screen} : FrameDiff::changed(lastFrame_, now);
    const std::vector<PixelRect>& rects = rects_;
    stats_ = {};
    stats_.full = rects.size() == 1 && rects[0] == screen;
    stats_.visible = static_cast<int>(placed_.size());
    // Under an opaque cover there is nothing to clear.
    const bool clear = !occluders_.screenCovered();
    // A fading picture over the whole screen (the title over the start menu): what lies
    // under it is drawn once and kept while it stays the same, and each frame of the fade
    // only blends the picture over the kept pixels.
    const int fade = stats_.full ? fadingCover(sw, sh) : -1;
    std::uint64_t underKey = 0;
    bool underKept = false;
    if (fade >= 0) {
        Hasher k;
        k.add(now.backdrop), k.add(sw), k.add(sh), k.add(clear);
        k.add(fade > 0 ? now.items[fade - 1].signature : 0);
        underKey = k.h;
        underKept = underKey_ == underKey && under_.size() == static_cast<size_t>(sw) * sh;
    }
    for (const PixelRect& rect : rects) {
        SDL_Rect clip{rect.x, rect.y, rect.w, rect.h};
        SDL_RenderSetClipRect(r_, stats_.full ? nullptr : &clip);
        if (clear && !underKept) {
            SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(r_, channel(bg.r), channel(bg.g), channel(bg.b), 255);
            SDL_RenderFillRect(r_, &clip);
        }
        for (size_t i = underKept ? fade : 0; i < placed_.size(); ++i) {
            const Placed& p = placed_[i];
            if (!stats_.full && !p.item.bounds.intersects(rect)) continue;
            if (static_cast<int>(i) == fade) {
                if (!underKept) keepUnder(sw, sh, underKey);
                blendOverKept(p, sw, sh);
            } else {
                execute(p, rect);
            }
            ++stats_.drawn;
        }
        stats_.area += rect.area();
        ++stats_.rects;
    }
    SDL_RenderSetClipRect(r_, nullptr);
    trimTextCache();
    lastFrame_ = std::move(now);
    targetKept_ = true;
    last_ = signature;
    haveLast_ = true;
}

void WorldRenderer::execute(const Placed& p, const PixelRect& clip) {
    const Color& col = p.cmd->color;
    const Uint8 a = channel(col.a);
    const SDL_FRect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
    if (p.cmd->kind == DrawCommand::Fill) {
        SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r_, channel(col.r), channel(col.g), channel(col.b), a);
        SDL_RenderFillRectF(r_, &dst);
        return;
    }
    // SDL's own blend of a tinted or fading picture divides per channel: done here instead.
    if ((a < 255 || channel(col.r) < 255 || channel(col.g) < 255 || channel(col.b) < 255) && blendByHand(p, clip, a))
        return;
    SDL_SetTextureColorMod(p.tex, channel(col.r), channel(col.g), channel(col.b));
    SDL_SetTextureAlphaMod(p.tex, a);
    // An opaque picture at full alpha is a plain copy.
    SDL_SetTextureBlendMode(p.tex, p.opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    int flip = (p.cmd->flipX ? SDL_FLIP_HORIZONTAL : 0) | (p.cmd->flipY ? SDL_FLIP_VERTICAL : 0);
    if (flip)
        SDL_RenderCopyExF(r_, p.tex, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    else
        SDL_RenderCopyF(r_, p.tex, nullptr, &dst);
}

sdl::TexturePtr WorldRenderer::makeTexture(SDL_Surface* surf) {
    sdl::TexturePtr t;
    if (software_) {
        // Its pixels can be read when it is blended by hand (a software texture locks in place).
        sdl::SurfacePtr argb(surf->format->format == SDL_PIXELFORMAT_ARGB8888 ? nullptr
                                 : SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0));
        SDL_Surface* from = argb ? argb.get() : surf;
        if (from->format->format == SDL_PIXELFORMAT_ARGB8888) {
            t.reset(SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, from->w, from->h));
            if (t && SDL_UpdateTexture(t.get(), nullptr, from->pixels, from->pitch) != 0) t.reset();
        }
    }
    if (!t) t.reset(SDL_CreateTextureFromSurface(r_, surf));
    return t;
}

int WorldRenderer::fadingCover(int sw, int sh) const {
    if (!software_ || !ownBlend_) return -1;
    for (int i = static_cast<int>(placed_.size()) - 1; i >= 0; --i) {
        const Placed& p = placed_[i];
        const Uint8 a = channel(p.cmd->color.a);
        if (p.cmd->kind != DrawCommand::Picture || !p.opaque || a == 255 || !p.item.clipsExactly) continue;
        const PixelRect b = boundsOf(p.dst);
        if (b.x <= 0 && b.y <= 0 && b.x + b.w >= sw && b.y + b.h >= sh) return i;
    }
    return -1;
}

void WorldRenderer::keepUnder(int sw, int sh, std::uint64_t key) {
    under_.resize(static_cast<size_t>(sw) * sh);
    const SDL_Rect all{0, 0, sw, sh};
    underKey_ = SDL_RenderReadPixels(r_, &all, SDL_PIXELFORMAT_ARGB8888, under_.data(), sw * 4) == 0 ? key : 0;
    if (!underKey_) under_.clear();
}

void WorldRenderer::blendOverKept(const Placed& p, int sw, int sh) {
    void* srcPixels = nullptr;
    int srcPitch = 0;
    void* out = nullptr;
    int outPitch = 0;
    const SDL_Rect all{0, 0, sw, sh};
    const bool ok = !under_.empty() && scratchAtLeast(sw, sh) && SDL_LockTexture(p.tex, nullptr, &srcPixels, &srcPitch) == 0;
    if (ok && SDL_LockTexture(fadeScratch_.get(), &all, &out, &outPitch) == 0) {
        const PixelRect dst = boundsOf(p.dst);
        const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(srcPixels) + -dst.y * srcPitch) - dst.x;
        const Color& col = p.cmd->color;
        blendOverInto(src, srcPitch, under_.data(), sw * 4, static_cast<std::uint32_t*>(out), outPitch, sw, sh,
                      channel(col.a), channel(col.r), channel(col.g), channel(col.b));
        SDL_UnlockTexture(fadeScratch_.get());
        SDL_UnlockTexture(p.tex);
        SDL_RenderCopy(r_, fadeScratch_.get(), &all, &all);
        ++stats_.ownBlends;
        return;
    }
    if (ok) SDL_UnlockTexture(p.tex);
    // Not blended here: what lies under it goes back first, then SDL draws it.
    if (!under_.empty() && scratchAtLeast(sw, sh) &&
        SDL_UpdateTexture(fadeScratch_.get(), &all, under_.data(), sw * 4) == 0)
        SDL_RenderCopy(r_, fadeScratch_.get(), &all, &all);
    const PixelRect screen{0, 0, sw, sh};
    const bool own = ownBlend_;
    ownBlend_ = false;
    execute(p, screen);
    ownBlend_ = own;
}

bool WorldRenderer::scratchAtLeast(int w, int h) {
    if (fadeScratch_ && fadeScratchW_ >= w && fadeScratchH_ >= h) return true;
    const int sw = std::max(w, fadeScratchW_), sh = std::max(h, fadeScratchH_);
    fadeScratch_.reset(SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sw, sh));
    fadeScratchW_ = fadeScratch_ ? sw : 0, fadeScratchH_ = fadeScratch_ ? sh : 0;
    if (fadeScratch_) SDL_SetTextureBlendMode(fadeScratch_.get(), SDL_BLENDMODE_NONE);
    return fadeScratch_ != nullptr;
}

bool WorldRenderer::blendByHand(const Placed& p, const PixelRect& clip, std::uint8_t alpha) {
    if (!software_ || !ownBlend_ || p.cmd->flipX || p.cmd->flipY) return false;
    if (p.cmd->kind == DrawCommand::Picture && !p.item.clipsExactly) return false;
    // Target coordinates only: no viewport offset or render scale in between.
    SDL_Rect vp;
    SDL_RenderGetViewport(r_, &vp);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r_, &sx, &sy);
    if (vp.x != 0 || vp.y != 0 || sx != 1 || sy != 1) return false;
    const PixelRect dst = boundsOf(p.dst);
    int texW = 0, texH = 0;
    if (SDL_QueryTexture(p.tex, nullptr, nullptr, &texW, &texH) != 0 || texW != dst.w || texH != dst.h) return false;
    const int x0 = std::max({dst.x, clip.x, 0}), y0 = std::max({dst.y, clip.y, 0});
    const int x1 = std::min({dst.x + dst.w, clip.x + clip.w, vp.w}), y1 = std::min({dst.y + dst.h, clip.y + clip.h, vp.h});
    if (x1 <= x0 || y1 <= y0) return true;
    const int w = x1 - x0, h = y1 - y0;
    if (!scratchAtLeast(w, h)) return false;
    void* srcPixels = nullptr;
    int srcPitch = 0;
    if (SDL_LockTexture(p.tex, nullptr, &srcPixels, &srcPitch) != 0) return false;
    const SDL_Rect area{x0, y0, w, h}, part{0, 0, w, h};
    void* mixed = nullptr;
    int mixedPitch = 0;
    bool ok = SDL_LockTexture(fadeScratch_.get(), &part, &mixed, &mixedPitch) == 0;
    // What lies under it, read straight into the scratch texture, then blended there.
    ok = ok && SDL_RenderReadPixels(r_, &area, SDL_PIXELFORMAT_ARGB8888, mixed, mixedPitch) == 0;
    if (ok) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(srcPixels) +
                                                                 (y0 - dst.y) * srcPitch) + (x0 - dst.x);
        const Color& col = p.cmd->color;
        blendOver(src, srcPitch, static_cast<std::uint32_t*>(mixed), mixedPitch, w, h, alpha, channel(col.r),
                  channel(col.g), channel(col.b));
    }
    if (mixed) SDL_UnlockTexture(fadeScratch_.get());
    SDL_UnlockTexture(p.tex);
    if (!ok) return false;
    SDL_RenderCopy(r_, fadeScratch_.get(), &part, &area);
    ++stats_.ownBlends;
    return true;
}

namespace {
// x / 255 for x up to 255 * 255, without a division.
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
#if defined(__SSE2__)
inline __m128i div255(__m128i x) {
    const __m128i one = _mm_set1_epi16(1);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
}
#endif
}  // namespace

#if defined(TR_BLEND_AVX2)
namespace {
__attribute__((target("avx2"))) inline __m256i div255x16(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}

// blendOver's sums for four pixels in 16-bit lanes (B, G, R, A each).
__attribute__((target("avx2"))) inline __m256i blend4(__m256i sx, __m256i dx, __m256i av, __m256i modv, bool tinted) {
    const __m256i alphaLanes = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    const __m256i alphaFull = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
    __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sx, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    sa = div255x16(_mm256_mullo_epi16(sa, av));
    sx = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, sx), alphaFull);
    if (tinted) sx = div255x16(_mm256_mullo_epi16(sx, modv));
    return _mm256_add_epi16(div255x16(_mm256_mullo_epi16(sx, sa)),
                            div255x16(_mm256_mullo_epi16(dx, _mm256_sub_epi16(_mm256_set1_epi16(255), sa))));
}

// blendOver's sums, eight pixels at a time; returns the pixels of the row it did.
__attribute__((target("avx2"))) int blendRowAvx2(const std::uint32_t* s, const std::uint32_t* u, std::uint32_t* d, int w,
                                                 std::uint32_t ma, bool tinted, std::uint8_t modR, std::uint8_t modG,
                                                 std::uint8_t modB) {
    const __m256i zero = _mm256_setzero_si256(), av = _mm256_set1_epi16(static_cast<short>(ma));
    const __m256i modv = _mm256_setr_epi16(modB, modG, modR, 255, modB, modG, modR, 255, modB, modG, modR, 255, modB,
                                           modG, modR, 255);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        // Unpacking works within each 128-bit half; packing puts the halves back in order.
        const __m256i lo = blend4(_mm256_unpacklo_epi8(sp, zero), _mm256_unpacklo_epi8(dp, zero), av, modv, tinted);
        const __m256i hi = blend4(_mm256_unpackhi_epi8(sp, zero), _mm256_unpackhi_epi8(dp, zero), av, modv, tinted);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

const bool haveAvx2 = __builtin_cpu_supports("avx2");
}  // namespace
#endif

void blendOver(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
               std::uint8_t alpha, std::uint8_t modR, std::uint8_t modG, std::uint8_t modB) {
    blendOverInto(src, srcPitch, dst, dstPitch, dst, dstPitch, w, h, alpha, modR, modG, modB);
}

void blendOverInto(const std::uint32_t* src, int srcPitch, const std::uint32_t* under, int underPitch,
                   std::uint32_t* dst, int dstPitch, int w, int h, std::uint8_t alpha, std::uint8_t modR,
                   std::uint8_t modG, std::uint8_t modB) {
    // SDL's sums, term for term: the tint, the picture's alpha times `alpha`, the tinted
    // colour weighted by that alpha plus what lay under it weighted by the rest; the alpha
    // written is that alpha plus the rest of the alpha under it (the same sum with 255).
    const std::uint32_t ma = alpha;
    const bool tinted = (modR & modG & modB) != 255;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), av = _mm_set1_epi16(static_cast<short>(ma));
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1), alphaFull = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    const __m128i modv = _mm_setr_epi16(modB, modG, modR, 255, modB, modG, modR, 255);
    // Two pixels in 16-bit lanes (B, G, R, A each).
    auto blend2 = [&](__m128i s, __m128i d) {
        __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        sa = div255(_mm_mullo_epi16(sa, av));
        s = _mm_or_si128(_mm_andnot_si128(alphaLanes, s), alphaFull);
        if (tinted) s = div255(_mm_mullo_epi16(s, modv));
        return _mm_add_epi16(div255(_mm_mullo_epi16(s, sa)), div255(_mm_mullo_epi16(d, _mm_sub_epi16(c255, sa))));
    };
#endif
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(src) + y * srcPitch);
        const auto* u = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(under) + y * underPitch);
        auto* d = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(dst) + y * dstPitch);
        int x = 0;
#if defined(TR_BLEND_AVX2)
        if (haveAvx2) x = blendRowAvx2(s, u, d, w, ma, tinted, modR, modG, modB);
#endif
#if defined(__SSE2__)
        for (; x + 4 <= w; x += 4) {
            const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            const __m128i lo = blend2(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero));
            const __m128i hi = blend2(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < w; ++x) {
            const std::uint32_t sp = s[x], dp = u[x];
            std::uint32_t sr = (sp >> 16) & 255u, sg = (sp >> 8) & 255u, sb = sp & 255u;
            if (tinted) sr = div255(sr * modR), sg = div255(sg * modG), sb = div255(sb * modB);
            const std::uint32_t a = div255((sp >> 24) * ma), ia = 255u - a;
            const std::uint32_t r = div255(sr * a) + div255(((dp >> 16) & 255u) * ia);
            const std::uint32_t g = div255(sg * a) + div255(((dp >> 8) & 255u) * ia);
            const std::uint32_t b = div255(sb * a) + div255((dp & 255u) * ia);
            d[x] = (a + div255((dp >> 24) * ia)) << 24 | r << 16 | g << 8 | b;
        }
    }
}

bool readFrame(SDL_Renderer* renderer, int w, int h, FramePixels& out) {
    out.width = w, out.height = h;
    out.argb.assign(static_cast<size_t>(w) * h, 0);
    SDL_Rect all{0, 0, w, h};
    if (SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, out.argb.data(), w * 4) != 0) {
        logLine(std::string("render: cannot read the frame back: ") + SDL_GetError());
        out.argb.clear();
        return false;
    }
    return true;
}

}  // namespace tr
