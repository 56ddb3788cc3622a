// Tweens driven by a parameter table, with callbacks by method name:
//   valueTo(obj, {{"from", 255}, {"to", 0}, {"time", 2.0}, {"onupdate", "ChangeColor"}, ...});
// Keys: "from", "to", "time", "delay", "easeType", "onupdate", "onupdatetarget",
// "oncomplete", "oncompletetarget", and "x"/"y"/"z" (scale), "a" (alpha), "volume".
// A tween lives on its target object: it goes when the object goes, and waits while
// the object is inactive. It calls "onupdate" with the value every frame, always once
// with the exact end value, and then "oncomplete".
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Object.h"

namespace tr {

class World;

using TweenArg = std::variant<double, std::string, ObjRef>;
struct TweenParams {
    TweenParams() = default;
    TweenParams(std::initializer_list<std::pair<std::string, TweenArg>> l) : items(l) {}
    std::vector<std::pair<std::string, TweenArg>> items;
    const TweenArg* get(const std::string& key) const;
    double number(const std::string& key, double def) const;
    std::string text(const std::string& key, const std::string& def = "") const;
    Object* object(const std::string& key, Object* def) const;
};

// Ease functions by name ("linear", "easeOutExpo", ...); unknown names ease linearly.
double ease(const std::string& type, double t);

enum class TweenKind { Value, Alpha, Volume, Scale };

class TweenSystem {
public:
    explicit TweenSystem(World& world) : world_(world) {}
    void start(Object& target, TweenKind kind, const TweenParams& params);
    void advance(double dt);
    // Stops every tween on the object.
    void stop(Object& target);
    size_t count() const { return tweens_.size(); }
    bool running(Object& target) const;

private:
    struct Tween {
        ObjRef target;
        TweenKind kind;
        double from = 0, to = 0, time = 1, delay = 0, elapsed = 0;
        bool fromSet = false, begun = false;
        std::string easeType;
        std::string onUpdate, onComplete;
        ObjRef updateTarget, completeTarget;
        Vec3 scaleTo;
        bool scaleAxis[3] = {false, false, false};
        Vec3 scaleFrom;
    };
    void apply(Tween& t, double v);
    World& world_;
    std::vector<Tween> tweens_;
};

void valueTo(Object& target, const TweenParams& params);
void fadeTo(Object& target, const TweenParams& params);
void audioTo(Object& target, const TweenParams& params);
void scaleTo(Object& target, const TweenParams& params);
void stopTweens(Object& target);

}  // namespace tr
