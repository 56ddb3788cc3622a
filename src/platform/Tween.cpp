/*
 * Animates a number, alpha, volume or scale on an object over time. A start call turns its
 * parameter table into a record in tweens_, and advance() ages each record, eases its progress and
 * hands the value to apply(), which writes it to the object or sends it to a callback method. A
 * record with a null target is finished: stopping, completion and destruction clear the target,
 * and the erase at the end of advance() removes the record.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/Audio.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

// With a duplicate key the first entry wins. The pointer refers into items, so it holds only until
// items changes.
const TweenArg* TweenParams::get(const std::string& key) const {
    for (auto& [k, v] : items)
        if (k == key) return &v;
    return nullptr;
}
// A value of another type counts as missing: the text "2" under "time" gives def, not 2.
double TweenParams::number(const std::string& key, double def) const {
    const TweenArg* a = get(key);
    return a && std::holds_alternative<double>(*a) ? std::get<double>(*a) : def;
}
std::string TweenParams::text(const std::string& key, const std::string& def) const {
    const TweenArg* a = get(key);
    return a && std::holds_alternative<std::string>(*a) ? std::get<std::string>(*a) : def;
}
// def covers only a missing key or another type; a stored reference that yields null is returned
// as null.
Object* TweenParams::object(const std::string& key, Object* def) const {
    const TweenArg* a = get(key);
    return a && std::holds_alternative<ObjRef>(*a) ? std::get<ObjRef>(*a).get() : def;
}

double ease(const std::string& type, double t) {
    t = std::clamp(t, 0.0, 1.0);
    constexpr double pi = 3.14159265358979323846;
    if (type == "linear") return t;
    if (type == "easeInQuad") return t * t;
    if (type == "easeOutQuad") return 1 - (1 - t) * (1 - t);
    // The halves meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    if (type == "easeInOutQuad") return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    if (type == "easeInSine") return 1 - std::cos(t * pi / 2);
    if (type == "easeOutSine") return std::sin(t * pi / 2);
    if (type == "easeInOutSine") return -(std::cos(pi * t) - 1) / 2;
    if (type == "easeInCubic") return t * t * t;
    if (type == "easeOutCubic") return 1 - std::pow(1 - t, 3);
    if (type == "easeInExpo") return t == 0 ? 0 : std::pow(2, 10 * t - 10);
    // The formula reaches only about 0.999 at t = 1, so the end is returned exactly.
    if (type == "easeOutExpo" || type.empty()) return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
    if (type == "easeOutBack") {
        const double c1 = 1.70158, c3 = c1 + 1;
        // Passes 1 before settling: t = 0.5 gives about 1.088, so callers must accept values
        // beyond the end.
        return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
    }
    return t;
}

namespace {
float currentAlpha(Object& o) {
    if (auto* r = o.getComponent<SpriteRenderer>()) return r->color.a;
    if (auto* g = o.getComponent<Graphic>()) return g->color.a;
    // A group's alpha is its first child's: a fade sets them all alike.
    if (!o.children().empty()) return currentAlpha(*o.children().front());
    // Reached when the chain of first children ends without a sprite or graphic; later siblings
    // are not searched.
    return 1;
}
// Sets the same absolute alpha on the whole subtree, so differing alphas among the children are
// lost.
void setAlpha(Object& o, float a) {
    for (auto& c : o.components()) {
        if (auto* r = dynamic_cast<SpriteRenderer*>(c.get())) r->color.a = a;
        if (auto* g = dynamic_cast<Graphic*>(c.get())) g->color.a = a;
    }
    for (auto& ch : o.children()) setAlpha(*ch, a);
}
}  // namespace

// Adds to the tweens already on the target without replacing them; where two write the same
// property, the one started later is applied last and wins the frame.
void TweenSystem::start(Object& target, TweenKind kind, const TweenParams& p) {
    Tween t;
    t.target = ObjRef(&target);
    t.kind = kind;
    t.time = std::max(0.0, p.number("time", 1.0));
    t.delay = std::max(0.0, p.number("delay", 0.0));
    t.easeType = p.text("easeType", "easeOutExpo");
    t.onUpdate = p.text("onupdate");
    t.onComplete = p.text("oncomplete");
    t.updateTarget = ObjRef(p.object("onupdatetarget", &target));
    t.completeTarget = ObjRef(p.object("oncompletetarget", &target));
    switch (kind) {
        case TweenKind::Value:
            t.from = p.number("from", 0);
            t.to = p.number("to", 0);
            t.fromSet = true;
            break;
        case TweenKind::Alpha: t.to = p.number("a", p.number("alpha", 0)); break;
        case TweenKind::Volume: t.to = p.number("volume", 0); break;
        case TweenKind::Scale: {
            const char* axes[3] = {"x", "y", "z"};
            float* dst[3] = {&t.scaleTo.x, &t.scaleTo.y, &t.scaleTo.z};
            for (int i = 0; i < 3; ++i)
                if (p.get(axes[i])) {
                    // Axes not named stay unmarked, and apply() leaves them alone.
                    t.scaleAxis[i] = true;
                    *dst[i] = static_cast<float>(p.number(axes[i], 0));
                }
            t.from = 0;
            t.to = 1;
            break;
        }
    }
    tweens_.push_back(std::move(t));
}

void TweenSystem::apply(Tween& t, double v) {
    Object* o = t.target.get();
    if (!o) return;
    switch (t.kind) {
        case TweenKind::Value:
            if (!t.onUpdate.empty()) world_.sendMessage(t.updateTarget.get(), t.onUpdate, static_cast<float>(v));
            break;
        case TweenKind::Alpha: setAlpha(*o, static_cast<float>(v)); break;
        case TweenKind::Volume:
            if (auto* a = o->getComponent<AudioSource>()) a->setVolume(static_cast<float>(v));
            break;
        case TweenKind::Scale: {
            float* dst[3] = {&o->transform.localScale.x, &o->transform.localScale.y, &o->transform.localScale.z};
            const float from[3] = {t.scaleFrom.x, t.scaleFrom.y, t.scaleFrom.z};
            const float to[3] = {t.scaleTo.x, t.scaleTo.y, t.scaleTo.z};
            for (int i = 0; i < 3; ++i)
                if (t.scaleAxis[i]) *dst[i] = static_cast<float>(from[i] + (to[i] - from[i]) * v);
            break;
        }
    }
}

void TweenSystem::advance(double dt) {
    // Tweens started by callbacks in this pass land past n and first advance in the next one.
    size_t n = tweens_.size();
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        Object* o = t.target.get();
        if (!o || o->destroyPending()) {
            // Dropped without "oncomplete".
            t.target = nullptr;
            continue;
        }
        // Skipped before elapsed grows, so both delay and running time pause.
        if (!o->activeInHierarchy()) continue;
        t.elapsed += dt;
        // The tolerance absorbs rounding in summed frame steps, which could otherwise cost an
        // extra frame.
        if (t.elapsed + 1e-9 < t.delay) continue;
        if (!t.begun) {
            // Alpha, volume and scale tweens start from the value the target has when they begin.
            t.begun = true;
            if (t.kind == TweenKind::Alpha) t.from = currentAlpha(*o);
            if (t.kind == TweenKind::Volume)
                if (auto* a = o->getComponent<AudioSource>()) t.from = a->getVolume();
            if (t.kind == TweenKind::Scale) t.scaleFrom = o->transform.localScale;
        }
        // Time past the delay counts: elapsed 1.5 with delay 1 and time 2 gives run 0.5, a
        // progress of 0.25.
        double run = t.elapsed - t.delay;
        // Testing for zero time first also keeps the division below from dividing by zero.
        bool done = t.time <= 0 || run + 1e-9 >= t.time;
        double k = done ? 1.0 : ease(t.easeType, run / t.time);
        double v = t.kind == TweenKind::Scale ? k : t.from + (t.to - t.from) * k;
        if (done) v = t.kind == TweenKind::Scale ? 1.0 : t.to;
        // Copied because a callback may start a tween and reallocate tweens_, leaving t dangling;
        // from here on the record is reached by index.
        std::string onComplete = t.onComplete;
        ObjRef completeTarget = t.completeTarget;
        apply(tweens_[i], v);
        if (done) {
            // Cleared before the message, so running() no longer counts this tween inside
            // "oncomplete".
            tweens_[i].target = nullptr;
            if (!onComplete.empty() && completeTarget) world_.sendMessage(completeTarget.get(), onComplete);
        }
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return !t.target; }),
                  tweens_.end());
}

// Only marks the records, since erasing here would shift the indices of an advance() in progress
// when a callback calls it. No callback is sent, and count() includes them until the next
// advance().
void TweenSystem::stop(Object& target) {
    for (auto& t : tweens_)
        if (t.target.get() == &target) t.target = nullptr;
}

// Also true for tweens still in their delay or paused on an inactive object.
bool TweenSystem::running(Object& target) const {
    for (auto& t : tweens_)
        if (t.target.get() == &target) return true;
    return false;
}

void valueTo(Object& target, const TweenParams& p) { target.world().tweens().start(target, TweenKind::Value, p); }
void fadeTo(Object& target, const TweenParams& p) { target.world().tweens().start(target, TweenKind::Alpha, p); }
void audioTo(Object& target, const TweenParams& p) { target.world().tweens().start(target, TweenKind::Volume, p); }
void scaleTo(Object& target, const TweenParams& p) { target.world().tweens().start(target, TweenKind::Scale, p); }
void stopTweens(Object& target) { target.world().tweens().stop(target); }

}  // namespace tr
