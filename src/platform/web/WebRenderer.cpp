/*
 * Turns the world's draw list into calls to the host, repainting only what differs from the frame
 * before. render walks the commands from the top down, and place gives each one a pixel rectangle,
 * a host id and a hash of its look. The placed items, back in drawing order, go to FramePlan,
 * which names the rectangles to repaint, and execute draws the items that touch them. lastFrame_
 * and last_ describe what the canvas holds, so render updates them only once a frame has been
 * drawn.
 */
#include "platform/web/WebRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "platform/Assets.h"
#include "platform/Hasher.h"
#include "platform/World.h"
#include "platform/web/WebImports.h"

namespace tr {
namespace {
// What a sprite keeps in Sprite::backend: the host's id of its image.
struct WebImage {
    int id;
};
// Ids start at 1 because imageId returns 0 for a sprite without a file.
int nextImageId = 1;

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Values outside 0..1 are clamped first,
// so the result stays within 0..255.
int channel(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int WebRenderer::imageId(const Sprite& s) {
    if (s.file.empty()) return 0;
    // The first use registers the file with the host; later frames find the id kept in the sprite.
    if (!s.backend) {
        auto img = std::make_shared<WebImage>(WebImage{nextImageId++});
        tr_image_register(img->id, s.file.data(), s.file.size());
        s.backend = img;
    }
    return static_cast<WebImage*>(s.backend.get())->id;
}

bool WebRenderer::drawIfNeeded(World& world) {
    const std::uint64_t signature = drawSignature(world);
    if (haveLast_ && signature == last_) return false;
    return render(world, !targetKept_, signature, true);
}

// Does not hold: a picture that is still loading is left out of the frame.
void WebRenderer::draw(World& world) { render(world, !targetKept_, drawSignature(world)); }

bool WebRenderer::place(const DrawCommand& d, Placed& p, int screenW, int screenH) {
    p = {};
    // Points into list_, so a Placed is good only until the next buildDrawList.
    p.cmd = &d;
    const int r = channel(d.color.r), g = channel(d.color.g), b = channel(d.color.b), a = channel(d.color.a);
    Hasher h;
    h.add(static_cast<int>(d.kind)), h.add(r), h.add(g), h.add(b), h.add(a);
    switch (d.kind) {
    case DrawCommand::Picture: {
        p.id = imageId(*d.sprite);
        if (!p.id) return false;
        p.dst = snapToPixels(d.rect);
        // Off the screen no scaled copy is readied, but imageId above has already asked for the
        // file.
        if (p.dst.clipped(screenW, screenH).empty()) return false;
        const int state = tr_image_prepare(p.id, p.dst.w, p.dst.h, r, g, b);
        if (!(state & TR_IMAGE_LOADED)) {
            missing_ = true;
            return false;
        }
        p.opaque = (state & TR_IMAGE_OPAQUE) != 0;
        p.item.clipsExactly = (state & TR_IMAGE_EXACT) && !d.flipX && !d.flipY;
        // The state is hashed too, so a picture the host will draw from another copy counts as
        // changed.
        h.add(p.id), h.add(state), h.add(d.flipX), h.add(d.flipY);
        break;
    }
    case DrawCommand::Fill:
        p.dst = snapToPixels(d.rect);
        p.opaque = true;
        break;
    case DrawCommand::Label: {
        float box[3] = {0, 0, 0};  // width, height, margin the glyphs may reach beyond them
        const int wrap = static_cast<int>(d.rect.w);
        p.id = tr_text_prepare(d.text->data(), d.text->size(), d.size, d.bold ? 1 : 0, static_cast<int>(d.alignH), wrap,
                               r, g, b, box);
        if (!p.id) return false;
        const Rect& rc = d.rect;
        const float w = box[0], ht = box[1];
        float x = d.alignH == TextAlignH::Left ? rc.x : d.alignH == TextAlignH::Right ? rc.x + rc.w - w : rc.x + (rc.w - w) / 2;
        float y = d.alignV == TextAlignV::Upper ? rc.y : d.alignV == TextAlignV::Lower ? rc.y + rc.h - ht : rc.y + (rc.h - ht) / 2;
        const int m = static_cast<int>(box[2]);
        // The host draws from the margin's corner, so the box grows by m on each side. Centred in
        // x 100, width 200, a text 50.4 wide with margin 3 starts at 174.8, rounded to 175, so the
        // box begins at 172 and is 51 + 6 = 57 wide.
        p.dst = {static_cast<int>(std::lround(x)) - m, static_cast<int>(std::lround(y)) - m,
                 static_cast<int>(std::ceil(w)) + 2 * m, static_cast<int>(std::ceil(ht)) + 2 * m};
        h.add(*d.text), h.add(d.size), h.add(d.bold), h.add(static_cast<int>(d.alignH)), h.add(wrap);
        break;
    }
    }
    h.add(p.dst.x), h.add(p.dst.y), h.add(p.dst.w), h.add(p.dst.h);
    p.item.signature = h.h;
    if (d.source) {
        // Leaves out place, size and colour, so it stays the same for an item that moves or fades.
        Hasher s;
        s.add(static_cast<int>(d.kind)), s.add(d.source);
        p.item.source = s.h;
    }
    p.item.bounds = p.dst;
    return true;
}

bool WebRenderer::render(World& world, bool full, std::uint64_t signature, bool hold, bool hide) {
    buildDrawList(world, list_);
    const int sw = world.screenWidth(), sh = world.screenHeight();
    const PixelRect screen{0, 0, sw, sh};
    placed_.clear();
    placed_.reserve(list_.commands.size());
    occluders_.reset(sw, sh);
    missing_ = false;
    // From the top down, as the desktop does: what large opaque pictures above it hide is
    // neither placed nor readied (no copy scaled for it, no frame held for it), and once they
    // cover the screen nothing below is looked at. A hidden picture's image is still asked
    // for, so it has come by the time it shows (a screen made under the one on top).
    for (auto it = list_.commands.rbegin(); it != list_.commands.rend(); ++it) {
        const DrawCommand& d = *it;
        if (occluders_.screenCovered() ||
            (hide && d.kind == DrawCommand::Picture && occluders_.hide(snapToPixels(d.rect).clipped(sw, sh)))) {
            if (d.kind == DrawCommand::Picture) imageId(*d.sprite);
            continue;
        }
        Placed p;
        if (!place(d, p, sw, sh)) continue;
        const PixelRect onScreen = p.item.bounds.clipped(sw, sh);
        // A label's extent is known only after place has set its text, so it is tested here and
        // not before.
        if (onScreen.empty() || (hide && d.kind == DrawCommand::Label && occluders_.hide(onScreen))) continue;
        placed_.push_back(p);
        // Only full alpha hides: place marks every fill opaque, but one at alpha 0.5 gives 128
        // here and what lies below it is still drawn.
        if (hide && p.opaque && channel(d.color.a) == 255) occluders_.add(onScreen);
    }
    std::reverse(placed_.begin(), placed_.end());
    std::vector<FrameItem> items;
    std::vector<bool> covers;
    items.reserve(placed_.size());
    covers.reserve(placed_.size());
    for (const Placed& p : placed_) {
        items.push_back(p.item);
        const PixelRect& b = p.item.bounds;
        covers.push_back(hide && p.opaque && channel(p.cmd->color.a) == 255 && b.contains(screen));
    }
    // A new screen shows once its pictures have come (an image that failed counts as come).
    if (hold && missing_ && !tr_images_ready()) {
        const double now = secondsNow();
        if (holdingSince_ < 0) holdingSince_ = now;
        // With a wait begun at 100 s, a call at 129.9 s still returns, and one at 130 s draws
        // without the missing pictures.
        if (now - holdingSince_ < kLongestHold) {
            haveLast_ = false;  // look again at the next frame
            return false;
        }
    }
    holdingSince_ = -1;
    const Color& bg = list_.background;
    const int br = channel(bg.r), bgG = channel(bg.g), bb = channel(bg.b);
    const std::uint64_t backdrop = (std::uint64_t(br) << 16) | (std::uint64_t(bgG) << 8) | std::uint64_t(bb);
    // items and covers run parallel to placed_, so plan.first can serve as an index into placed_
    // below.
    FramePlan plan = FramePlan::make(full ? nullptr : &lastFrame_, sw, sh, backdrop, items, covers);

    stats_ = {};
    stats_.full = plan.full;
    tr_canvas_begin(sw, sh);
    for (const PixelRect& rect : plan.rects) {
        if (!plan.full) tr_canvas_clip(rect.x, rect.y, rect.w, rect.h);
        if (plan.clear) tr_fill_rect(rect.x, rect.y, rect.w, rect.h, br, bgG, bb, 255);
        // An item that crosses two rectangles is drawn in both, clipped to each, and counts twice
        // in stats_.drawn.
        for (size_t i = plan.first; i < placed_.size(); ++i) {
            if (!plan.full && !placed_[i].item.bounds.intersects(rect)) continue;
            execute(placed_[i]);
            ++stats_.drawn;
        }
        if (!plan.full) tr_canvas_unclip();
        stats_.area += rect.area();
        ++stats_.rects;
    }
    tr_canvas_end();
    // A held frame returns before this point, so lastFrame_ goes on describing what the canvas
    // shows and the next plan compares against that.
    lastFrame_ = std::move(plan.frame);
    targetKept_ = true;
    last_ = signature;
    haveLast_ = true;
    return true;
}

void WebRenderer::execute(const Placed& p) {
    const DrawCommand& d = *p.cmd;
    const Color& c = d.color;
    const PixelRect& r = p.dst;
    switch (d.kind) {
    case DrawCommand::Picture:
        // The flips travel as bits: 1 for x, 2 for y, 3 for both.
        tr_draw_image(p.id, r.x, r.y, r.w, r.h, (d.flipX ? 1 : 0) | (d.flipY ? 2 : 0), channel(c.r), channel(c.g),
                      channel(c.b), channel(c.a));
        break;
    case DrawCommand::Fill:
        tr_fill_rect(r.x, r.y, r.w, r.h, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
        break;
    case DrawCommand::Label:
        // The colour went in when place had the text set, so only alpha is passed; r already
        // includes the glyph margin.
        tr_draw_text(p.id, r.x, r.y, channel(c.a));
        break;
    }
}

}  // namespace tr
