/*
 * Turns the active part of a world into draw commands, and hashes the state those commands depend
 * on. Sprites and canvases are both gathered by one depth-first walk that carries position and
 * scale down the tree, then stable-sorted so that ties keep scene order. Sprites go into the list
 * first and the UI after them, so the UI lies on top. The signature uses the same walk but builds
 * no list, reading the components' fields directly, so a field that newly affects drawing has to
 * be added in both places.
 */
#include "platform/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/Assets.h"
#include "platform/Hasher.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {
namespace {

// Calls fn(object, world position, world scale) for every active object, parents before
// children, in scene order. The values are bit for bit what Object::worldPosition() and
// worldScale() give, each worked out once instead of once more per level below it.
template <class Fn>
void walkActive(Object& o, const Vec3* parentPos, const Vec3& parentScale, const Fn& fn) {
    // An inactive or dying object cuts off its whole subtree, so children need no check of their
    // parents.
    if (!o.activeSelf() || o.destroyPending()) return;
    const Vec3 s = o.worldScale();
    // The local offset is stretched by the parent's scale, not by the object's own: a parent at x
    // 10 with scale 2 puts a child with local x 3 at 16. A root has no parent position and uses
    // its local one as it stands.
    const Vec3& l = o.transform.localPosition;
    const Vec3 p = parentPos ? Vec3{parentPos->x + l.x * parentScale.x, parentPos->y + l.y * parentScale.y,
                                    parentPos->z + l.z * parentScale.z}
                             : l;
    fn(o, p, s);
    const auto& kids = o.children();
    for (size_t i = 0; i < kids.size(); ++i) walkActive(*kids[i], &p, s, fn);
}

template <class Fn>
void walkActive(World& world, const Fn& fn) {
    const auto& roots = world.roots();
    for (size_t i = 0; i < roots.size(); ++i) walkActive(*roots[i], nullptr, Vec3{1, 1, 1}, fn);
}

// Enabled canvases, lowest sort order first; on equal order, scene order (later on top).
std::vector<Canvas*> canvasesInDrawOrder(World& world) {
    std::vector<Canvas*> out;
    walkActive(world, [&](Object& o, const Vec3&, const Vec3&) {
        if (auto* c = o.getComponent<Canvas>(); c && c->enabled) out.push_back(c);
    });
    // Must be stable: canvases with equal sortOrder keep the order of the walk, which decides
    // which one covers the other.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

// `o` is active; its children are looked at one by one.
template <class Fn> void forEachUiNode(Object& o, bool isRoot, const Fn& fn) {
    // Without this stop, the nested canvas's subtree would be drawn twice, here and as a root of
    // its own. If the nested canvas is disabled, its subtree isn't drawn at all.
    if (!isRoot && o.getComponent<Canvas>()) return;  // a nested canvas draws in its own turn
    fn(o);
    for (auto& ch : o.children())
        if (ch->activeSelf() && !ch->destroyPending()) forEachUiNode(*ch, false, fn);
}

void addWorld(World& world, DrawList& out) {
    Camera* cam = Camera::main();
    // Without a usable camera no sprite is drawn; the size is also a divisor below, so zero must
    // not get past here.
    if (!cam || cam->orthographicSize <= 0) return;
    const int sw = world.screenWidth(), sh = world.screenHeight();
    // orthographicSize is half the visible height in world units: on a screen 720 pixels high,
    // size 5 shows 10 units, so 72 pixels per unit.
    const float pxPerUnit = sh / (2 * cam->orthographicSize);
    struct Item {
        SpriteRenderer* r;
        int order;
        Vec3 pos, scale;
    };
    std::vector<Item> items;
    walkActive(world, [&](Object& o, const Vec3& pos, const Vec3& scale) {
        for (auto& c : o.components()) {
            auto* r = componentAs<SpriteRenderer>(c.get());
            if (r && r->enabled && r->sprite && r->color.a > 0) items.push_back({r, r->sortingOrder, pos, scale});
        }
    });
    // Sorting order first, then farther (larger z) first; otherwise scene order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.pos.z > b.pos.z;
    });
    for (auto& it : items) {
        const Vec3 &p = it.pos, &s = it.scale;
        // Keeps the sign of the scale: with 72 pixels per unit, a sprite 2 units wide at scale -1
        // gives w = -144, which becomes a rectangle 144 wide with flipX set.
        float w = it.r->sprite->width() * s.x * pxPerUnit, h = it.r->sprite->height() * s.y * pxPerUnit;
        if (w == 0 || h == 0) continue;
        Vec2 c = cam->worldToScreen(p.x, p.y, sw, sh);
        // The sprite is centred on its object's position, while a command's rectangle starts at
        // the top-left corner, hence the half sizes.
        Rect dst{c.x - std::abs(w) / 2, c.y - std::abs(h) / 2, std::abs(w), std::abs(h)};
        // Drops only what lies wholly off the screen; a rectangle that touches the edge stays.
        if (dst.x > sw || dst.y > sh || dst.x + dst.w < 0 || dst.y + dst.h < 0) continue;
        DrawCommand d;
        d.kind = DrawCommand::Picture;
        d.sprite = it.r->sprite.get();
        d.rect = dst;
        d.flipX = w < 0, d.flipY = h < 0;
        d.color = it.r->color;
        d.source = it.r;
        out.commands.push_back(d);
    }
}

void addUi(World& world, DrawList& out) {
    for (Canvas* canvas : canvasesInDrawOrder(world)) {
        const float sf = canvas->scaleFactor();
        forEachUiNode(canvas->object(), true, [&](Object& o) {
            auto* rt = o.getComponent<RectTransform>();
            // Only this object is skipped; the walk still goes on to its children.
            if (!rt) return;
            // Components are taken in the order they sit on the object, so a text that follows an
            // image is drawn over it.
            for (auto& c : o.components()) {
                if (auto* img = componentAs<Image>(c.get())) {
                    if (!img->enabled || img->color.a <= 0) continue;
                    Rect r = rt->screenRect();
                    if (r.w == 0 || r.h == 0) continue;
                    DrawCommand d;
                    d.kind = img->sprite ? DrawCommand::Picture : DrawCommand::Fill;
                    d.sprite = img->sprite.get();
                    // A negative size means the rectangle extends left or up from its origin: x
                    // 100 with w -40 becomes x 60 with w 40, and flipX keeps the mirroring.
                    d.rect = {std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::abs(r.w), std::abs(r.h)};
                    d.flipX = r.w < 0, d.flipY = r.h < 0;
                    d.color = img->color;
                    d.source = img;
                    out.commands.push_back(d);
                } else if (auto* txt = componentAs<Text>(c.get())) {
                    if (!txt->enabled || txt->text.empty() || txt->color.a <= 0) continue;
                    Rect r = rt->screenRect();
                    // Font size goes through the canvas scale and the object's own: 20 at canvas
                    // scale 1.5 and world scale 1 gives 30 pixels. The absolute value keeps a
                    // mirrored object's text at a positive size.
                    int size = static_cast<int>(std::lround(txt->fontSize * sf * std::abs(o.worldScale().y)));
                    if (size < 1 || r.w <= 0) continue;
                    DrawCommand d;
                    d.kind = DrawCommand::Label;
                    d.rect = r;
                    d.color = txt->color;
                    // Points into the component instead of copying, so the list must not outlive
                    // the text or a change to it.
                    d.text = &txt->text;
                    d.size = size;
                    d.bold = txt->bold;
                    d.source = txt;
                    parseTextAlignment(txt->alignment, d.alignH, d.alignV);
                    out.commands.push_back(d);
                }
            }
        });
    }
}

}  // namespace

void parseTextAlignment(const std::string& a, TextAlignH& h, TextAlignV& v) {
    // Each axis is searched for separately, so "upper-left" sets both. A word that is not found
    // falls to the middle: "middle-center" matches none of the four and gets Center and Middle by
    // default.
    h = a.find("left") != std::string::npos    ? TextAlignH::Left
        : a.find("right") != std::string::npos ? TextAlignH::Right
                                               : TextAlignH::Center;
    v = a.find("upper") != std::string::npos   ? TextAlignV::Upper
        : a.find("lower") != std::string::npos ? TextAlignV::Lower
                                               : TextAlignV::Middle;
}

void buildDrawList(World& world, DrawList& out) {
    // The caller may pass the same list every frame; old commands go, while the background is set
    // anew below.
    out.commands.clear();
    Camera* cam = Camera::main();
    out.background = cam ? cam->backgroundColor : Color{0, 0, 0, 1};
    addWorld(world, out);
    addUi(world, out);
}

std::uint64_t drawSignature(World& world) {
    Hasher h;
    h.add(world.screenWidth()), h.add(world.screenHeight());
    if (Camera* cam = Camera::main()) {
        h.add(static_cast<const void*>(cam));
        h.add(cam->orthographicSize);
        h.add(cam->backgroundColor);
        h.add(cam->object().worldPosition());
    }
    walkActive(world, [&](Object& o, const Vec3& pos, const Vec3& scale) {
        bool any = false;
        RectTransform* rt = nullptr;
        for (auto& c : o.components()) {
            switch (c->kind()) {
            case Component::Kind::SpriteRenderer: {
                auto* r = static_cast<SpriteRenderer*>(c.get());
                any = true;
                h.add(r->enabled);
                // A disabled component adds only its flag, so changes to its other fields don't
                // alter the signature until it is enabled.
                if (!r->enabled) break;
                // The sprite counts by address, not by its pixels.
                h.add(static_cast<const void*>(r->sprite.get()));
                h.add(r->color);
                h.add(r->sortingOrder);
                break;
            }
            case Component::Kind::Canvas: {
                auto* cv = static_cast<Canvas*>(c.get());
                any = true;
                h.add(cv->enabled), h.add(cv->sortOrder);
                break;
            }
            case Component::Kind::Image: {
                auto* img = static_cast<Image*>(c.get());
                any = true;
                h.add(img->enabled);
                if (!img->enabled) break;
                h.add(static_cast<const void*>(img->sprite.get()));
                h.add(img->color);
                break;
            }
            case Component::Kind::Text: {
                auto* t = static_cast<Text*>(c.get());
                any = true;
                h.add(t->enabled);
                if (!t->enabled) break;
                h.add(t->text), h.add(t->fontSize), h.add(t->alignment), h.add(t->bold);
                h.add(t->color);
                break;
            }
            case Component::Kind::RectTransform:
                // Takes the first one, as getComponent does when the list is built. It is hashed
                // after the loop, since it matters only if the object also has something to draw.
                if (!rt) rt = static_cast<RectTransform*>(c.get());
                break;
            default: break;
            }
        }
        // Plain objects add nothing themselves; moving one still shows through the positions of
        // its drawable descendants.
        if (!any) return;
        h.add(static_cast<const void*>(&o));
        h.add(pos);
        h.add(scale);
        // The rectangle is hashed as computed, so a layout change that comes from elsewhere, such
        // as a resized parent, counts too.
        if (rt) h.add(rt->screenRect());
    });
    return h.h;
}

}  // namespace tr
