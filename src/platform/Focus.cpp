#include "platform/Focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Touch.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

namespace {

struct Named {
    const char* name;
    NavKey key;
};

const std::vector<Named>& keyTable() {
    static const std::vector<Named> table = [] {
        std::vector<Named> t = {
            {"up", {NavKey::Up}},          {"down", {NavKey::Down}},       {"left", {NavKey::Left}},
            {"right", {NavKey::Right}},    {"return", {NavKey::Activate}}, {"space", {NavKey::Activate}},
            {"back", {NavKey::Back}},      {"quit", {NavKey::Quit}},       {"fullscreen", {NavKey::Fullscreen}},
            {"pad-a", {NavKey::Activate}}, {"pad-b", {NavKey::Back}},      {"pad-up", {NavKey::Up}},
            {"pad-down", {NavKey::Down}},  {"pad-left", {NavKey::Left}},   {"pad-right", {NavKey::Right}},
            {"pageup", {NavKey::PageUp}},  {"pagedown", {NavKey::PageDown}}, {"home", {NavKey::Home}},
            {"end", {NavKey::End}},
        };
        static const char* columns[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
        static const char* rows[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        for (int i = 0; i < 8; ++i) t.push_back({columns[i], {NavKey::Column, i}});
        for (int i = 0; i < 8; ++i) t.push_back({rows[i], {NavKey::Row, i}});
        return t;
    }();
    return table;
}

// Ring colours: a dark rim around a bright band reads on light and dark screens alike.
constexpr Color kRim{0.12f, 0.10f, 0.06f, 0.75f};
constexpr Color kBand{1.0f, 0.82f, 0.22f, 1.0f};
constexpr int kRingSort = 30000;  // over every screen's canvas

Object* buttonOf(Object* o) {
    for (Object* p = o; p; p = p->parent()) {
        if (p->getComponent<Button>()) return p;
        if (p->getComponent<Canvas>()) return nullptr;
    }
    return nullptr;
}

}  // namespace

TR_COMPONENT(FocusStart) { c.field("targets", &FocusStart::targets); }

std::optional<NavKey> navKeyFromName(std::string_view name) {
    for (const auto& n : keyTable())
        if (name == n.name) return n.key;
    return std::nullopt;
}

const std::vector<std::string>& navKeyNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& n : keyTable()) v.emplace_back(n.name);
        return v;
    }();
    return names;
}

bool FocusNavigator::isCell(const Object& o) const {
    const std::string& n = o.name();
    if (cellPrefix_.empty() || n.size() <= cellPrefix_.size() || n.compare(0, cellPrefix_.size(), cellPrefix_) != 0)
        return false;
    return std::all_of(n.begin() + static_cast<long>(cellPrefix_.size()), n.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool FocusNavigator::rectOf(Object* o, Rect& out) const {
    if (!o || !o->activeInHierarchy()) return false;
    // A board cell keeps its place in the grid while it takes no taps.
    if (auto* col = o->getComponent<BoxCollider2D>(); col && (col->enabled || isCell(*o))) {
        Camera* cam = Camera::main();
        if (!cam) return false;
        Rect b = col->worldBox();
        if (isCell(*o) && o->parent()) {
            // Its square, not its stone: a stone turned white narrows to nothing.
            Vec3 p = o->worldPosition(), s = o->parent()->worldScale();
            const float w = col->size.x * std::abs(s.x), h = col->size.y * std::abs(s.y);
            b = {p.x + col->offset.x * s.x - w / 2, p.y + col->offset.y * s.y - h / 2, w, h};
        }
        const int sw = world_.screenWidth(), sh = world_.screenHeight();
        Vec2 a = cam->worldToScreen(b.x, b.y + b.h, sw, sh);
        Vec2 z = cam->worldToScreen(b.x + b.w, b.y, sw, sh);
        out = {std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y)};
        return true;
    }
    if (o->getComponent<Button>())
        if (auto* rt = o->getComponent<RectTransform>()) {
            Rect r = rt->screenRect();
            out = {std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::abs(r.w), std::abs(r.h)};
            return true;
        }
    return false;
}

std::vector<FocusNavigator::Target> FocusNavigator::targets() const {
    std::vector<Target> out;
    const float sw = static_cast<float>(world_.screenWidth()), sh = static_cast<float>(world_.screenHeight());
    world_.forEachObject(
        [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            if (ring_ && &o == ring_.get()) return;
            auto* col = o.getComponent<BoxCollider2D>();
            auto* button = o.getComponent<Button>();
            if (!(col && (col->enabled || isCell(o))) && !(button && button->interactable)) return;
            Rect r;
            if (!rectOf(&o, r) || r.w < 1 || r.h < 1) return;
            const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
            if (cx < 0 || cy < 0 || cx >= sw || cy >= sh) return;
            // Only what a finger at the centre would reach: nothing in front of it there.
            if (reachable(&o)) out.push_back({ObjRef(&o), r});
        },
        false);
    // A screen-wide collider is a blocker or a "tap anywhere", not a control to walk to,
    // unless it is all there is.
    auto large = [&](const Target& t) { return t.rect.w >= sw * 0.9f && t.rect.h >= sh * 0.6f; };
    if (!std::all_of(out.begin(), out.end(), large)) std::erase_if(out, large);
    return out;
}

bool FocusNavigator::reachable(Object* o) const {
    Rect r;
    if (!rectOf(o, r)) return false;
    HitResult hit = hitTest(world_, r.x + r.w / 2, r.y + r.h / 2);
    Object* got = hit.target.get();
    // A cell that takes no taps now is still on the board as long as only what lies
    // behind it (the board, the screen's background) answers there.
    if (hit.kind == HitResult::Collider && got && got != o && isCell(*o))
        return got->worldPosition().z >= o->worldPosition().z;
    if (hit.kind == HitResult::Collider) return got == o;
    return hit.kind == HitResult::Ui && got && buttonOf(got) == o;
}

void FocusNavigator::press(const NavKey& key) {
    if (key.kind != NavKey::Column && key.kind != NavKey::Row) column_ = row_ = -1;
    switch (key.kind) {
    case NavKey::Up: move(0, -1); break;
    case NavKey::Down: move(0, 1); break;
    case NavKey::Left: move(-1, 0); break;
    case NavKey::Right: move(1, 0); break;
    case NavKey::Activate: {
        // The first key only shows where the ring is, so nothing is tapped unseen.
        Rect r;
        if (visible_ && rectOf(focus_.get(), r)) {
            tapCentreOf(focus_.get());
        } else {
            move(0, 0);
        }
        break;
    }
    case NavKey::Column:
        column_ = key.index;
        tapCell();
        break;
    case NavKey::Row:
        row_ = key.index;
        tapCell();
        break;
    default: break;
    }
}

void FocusNavigator::move(float dx, float dy) {
    auto all = targets();
    if (all.empty()) {
        hide();
        return;
    }
    Rect cur;
    const bool have = visible_ && rectOf(focus_.get(), cur) &&
                      std::any_of(all.begin(), all.end(), [&](const Target& t) { return t.object == focus_; });
    if (!have || (dx == 0 && dy == 0)) {
        // Start from the control nearest the middle of the screen (the board on the game
        // screen), or stay on the current one.
        if (have) {
            focusOn(focus_.get());
            return;
        }
        // A screen that names its start: the frontmost one (the latest made) whose start a
        // finger could reach now.
        Object* start = nullptr;
        world_.forEachObject(
            [&](Object& o) {
                auto* s = o.activeInHierarchy() ? o.getComponent<FocusStart>() : nullptr;
                if (!s) return;
                for (const ObjRef& t : s->targets)
                    if (t && std::any_of(all.begin(), all.end(), [&](const Target& a) { return a.object == t; })) {
                        start = t.get();
                        return;
                    }
            },
            false);
        if (start) {
            focusOn(start);
            return;
        }
        const float mx = world_.screenWidth() / 2.0f, my = world_.screenHeight() / 2.0f;
        const Target* best = nullptr;
        float bestD = std::numeric_limits<float>::max();
        for (const auto& t : all) {
            float ex = t.rect.x + t.rect.w / 2 - mx, ey = t.rect.y + t.rect.h / 2 - my;
            float d = ex * ex + ey * ey;
            if (d < bestD) bestD = d, best = &t;
        }
        focusOn(best->object.get());
        return;
    }
    const float cx = cur.x + cur.w / 2, cy = cur.y + cur.h / 2;
    const Target* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const auto& t : all) {
        if (t.object == focus_) continue;
        float vx = t.rect.x + t.rect.w / 2 - cx, vy = t.rect.y + t.rect.h / 2 - cy;
        float along = vx * dx + vy * dy;
        if (along < 1) continue;
        float across = std::abs(vx * dy - vy * dx);
        if (across > along * 1.5f) continue;  // more sideways than that way
        // Straight ahead beats diagonal: on the board this walks cell to cell.
        float score = along + 2.5f * across;
        if (score < bestScore) bestScore = score, best = &t;
    }
    focusOn(best ? best->object.get() : focus_.get());
}

void FocusNavigator::focusOn(Object* o) {
    focus_ = ObjRef(o);
    visible_ = o != nullptr;
    placeRing();
}

void FocusNavigator::hide() {
    visible_ = false;
    column_ = row_ = -1;
    placeRing();
}

void FocusNavigator::tapCentreOf(Object* o) {
    Rect r;
    if (!rectOf(o, r)) return;
    world_.queueTap(r.x + r.w / 2, r.y + r.h / 2);
}

void FocusNavigator::tapCell() {
    if (column_ < 0 || row_ < 0 || cellPrefix_.empty()) return;
    const int n = row_ * 8 + column_;
    column_ = row_ = -1;
    Object* cell = world_.findLatest(cellPrefix_ + std::to_string(n));
    // Not through a screen that covers the board (the menu's panel, the result).
    if (!reachable(cell)) return;
    focusOn(cell);
    tapCentreOf(cell);
}

void FocusNavigator::update() {
    if (!visible_ && !ring_) return;
    // A control that went, or that a new screen covers, loses the ring.
    if (visible_ && !reachable(focus_.get())) visible_ = false;
    placeRing();
}

void FocusNavigator::placeRing() {
    Rect r;
    const bool show = visible_ && rectOf(focus_.get(), r);
    if (!show) {
        if (ring_) ring_->setActive(false);
        return;
    }
    if (!ring_) {
        Object* root = world_.createObject("FocusRing");
        root->addComponent<Canvas>()->sortOrder = kRingSort;
        auto* rt = root->addComponent<RectTransform>();
        rt->anchorMin = {0, 0}, rt->anchorMax = {1, 1}, rt->sizeDelta = {0, 0};
        // Four bars of rim, four of band: an outline that leaves the control visible.
        for (int layer = 0; layer < 2; ++layer)
            for (int side = 0; side < 4; ++side) {
                Object* bar = world_.createObject(layer == 0 ? "Rim" : "Band", root);
                auto* brt = bar->addComponent<RectTransform>();
                brt->anchorMin = brt->anchorMax = brt->pivot = {0, 0};
                auto* img = bar->addComponent<Image>();
                img->color = layer == 0 ? kRim : kBand;
                img->raycastTarget = false;
            }
        ring_ = ObjRef(root);
    }
    ring_->setActive(true);
    const float sh = static_cast<float>(world_.screenHeight());
    const float band = std::max(3.0f, std::round(sh / 360)), rim = band + std::max(2.0f, std::round(band / 2));
    const auto& bars = ring_->children();
    for (size_t i = 0; i < bars.size() && i < 8; ++i) {
        const float t = i < 4 ? rim : band;
        // Outside the control by the rim's width, so its edge stays readable.
        const float x = r.x - rim, y = r.y - rim, w = r.w + 2 * rim, h = r.h + 2 * rim;
        const float inset = i < 4 ? 0 : (rim - band) / 2;
        Rect b;
        switch (i % 4) {
        case 0: b = {x + inset, y + inset, w - 2 * inset, t}; break;              // top
        case 1: b = {x + inset, y + h - inset - t, w - 2 * inset, t}; break;      // bottom
        case 2: b = {x + inset, y + inset, t, h - 2 * inset}; break;              // left
        default: b = {x + w - inset - t, y + inset, t, h - 2 * inset}; break;     // right
        }
        auto* brt = bars[i]->getComponent<RectTransform>();
        // Canvas units are pixels here (no scaler), y up from the bottom.
        brt->anchoredPosition = {b.x, sh - b.y - b.h};
        brt->sizeDelta = {b.w, b.h};
    }
}

}  // namespace tr
