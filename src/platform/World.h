// The world: every live object, the clock, and the frame loop. Routines and delayed calls
// are its Scheduler's, tweens its TweenSystem's.
//
// One frame, in this order: deliver queued taps; Start of new components; Update;
// resume due routines and delayed calls; advance tweens; resume end-of-frame waits;
// run deferred destroys; end-of-frame hooks (preference flush); draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Touch.h"

namespace tr {

class AssetStore;
class Camera;
class Scheduler;
class TweenSystem;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the running program uses (the last one constructed and still alive).
    static World* current();

    // --- objects --------------------------------------------------------------------
    // A new empty object; hooks of components added later run as they are added.
    Object* createObject(std::string name, Object* parent = nullptr);
    // A new copy of the template named `name` (asset name, e.g. "scenes/GameScene");
    // throws TemplateError when the template is broken.
    Object* instantiate(const std::string& name, Object* parent = nullptr);
    // Deactivates at once; OnDestroy and freeing happen at the end of the frame.
    void destroy(Object* obj);
    void destroy(const ObjRef& obj) { destroy(obj.get()); }
    // Of the active objects with this name (or path "A/B" ending in it), the first created,
    // or the most recently created.
    enum class Pick { First, Latest };
    Object* find(std::string_view nameOrPath, Pick pick = Pick::First) const;
    Object* findLatest(std::string_view nameOrPath) const { return find(nameOrPath, Pick::Latest); }
    const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }
    // Depth-first, scene order.
    void forEachObject(const std::function<void(Object&)>& fn, bool includeInactive = true) const;

    // --- calls by name --------------------------------------------------------------
    // Calls the method on every component of obj that has it. Logs an unknown name once.
    void sendMessage(Object* obj, const std::string& method);
    void sendMessage(Object* obj, const std::string& method, float value);
    void sendMessage(Object* obj, const std::string& method, const std::string& value);
    // Logs `line` the first time `name` is called and not found in this world (a
    // programming error: once is enough).
    void logUnknownName(const std::string& name, const std::string& line);

    // --- time -----------------------------------------------------------------------
    double time() const { return time_; }
    float deltaTime() const { return static_cast<float>(dt_); }
    long long frameCount() const { return frame_; }
    // Headless: fixed steps of `step` seconds. Otherwise frame() takes the real elapsed time.
    void useVirtualClock(double step) {
        virtual_ = true;
        step_ = step;
        virtualBase_ = time_;
        virtualFrame0_ = frame_;
    }
    bool virtualClock() const { return virtual_; }
    double step() const { return step_; }

    // --- frames ---------------------------------------------------------------------
    // Runs one frame. realDelta is used only with the real clock.
    void frame(double realDelta = 1.0 / 60);
    // Runs frames until `seconds` of world time have passed.
    void runFor(double seconds);
    // How long the world can sleep before the next frame has work: 0 while a tween runs,
    // input, a Start, a next-frame wait or a destroy is waiting; the time to the earliest
    // timed wait or delayed call; infinity when only new input can change anything. A
    // routine waiting on a predicate is looked at every `predicatePoll` seconds.
    double secondsUntilDue(double predicatePoll = 0.25) const;

    // --- input ----------------------------------------------------------------------
    // Screen pixels, origin top-left. A tap is a press and release; both land in the
    // next frame's input step, in order.
    void queuePress(float x, float y);
    void queueRelease(float x, float y);
    void queueTap(float x, float y) { queuePress(x, y), queueRelease(x, y); }
    void queueBackKey() { backQueued_ = true; }
    // True during the frame in which the back key was pressed.
    bool backKeyPressed() const { return backThisFrame_; }
    void setScreenSize(int w, int h) { screenW_ = w, screenH_ = h; }
    // A new screen size, in pixels: at the start of the next frame, before its input, the
    // size (the world's and the device's) changes and every awoken component's
    // OnScreenResize runs, in scene order, parents first. The last one asked before a
    // frame counts; the size it has already is no change.
    void resizeScreen(int w, int h) { resizeW_ = w, resizeH_ = h; }
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }

    // --- quit -----------------------------------------------------------------------
    // Runs OnApplicationQuit on every component and asks the program to end.
    void quit();
    bool quitRequested() const { return quit_; }

    // --- plumbing ---------------------------------------------------------------------
    AssetStore& assets() { return *assets_; }
    void setAssets(std::shared_ptr<AssetStore> a) { assets_ = std::move(a); }
    TweenSystem& tweens() { return *tweens_; }
    Scheduler& scheduler() { return *scheduler_; }
    // The cameras awoken in this world, oldest first (Camera::main reads it).
    std::vector<CompRef<Camera>>& cameras() { return cameras_; }
    // Runs after deferred destroys each frame (the preference flush hangs here).
    void addEndOfFrameHook(std::function<void()> fn) { endHooks_.push_back(std::move(fn)); }
    // Names of live routines, for finding what hangs.
    std::vector<std::string> liveRoutineNames() const;
    // Something visible was created, destroyed or re-activated this frame.
    bool structureChanged() const { return structureChanged_; }

    // Used by Object.
    void onActiveChanged(Object& obj, bool wasActive);
    void onComponentAdded(Component& c);
    void indexName(Object& obj, const std::string& oldName);
    std::uint64_t nextSerial() { return ++serial_; }
    void adoptRoot(std::unique_ptr<Object> obj);
    std::unique_ptr<Object> releaseRoot(Object* obj);
    // Runs Awake/OnEnable down a freshly built tree (parents first).
    void activateTree(Object& root);

private:
    struct Touch {
        bool press;
        float x, y;
    };

    void applyScreenResize();
    void deliverInput();
    void deliverTap(float px, float py, float rx, float ry);
    void runStarts();
    void runUpdates();
    void runDestroys();
    enum class ArgKind { None, Float, String };
    void callMethod(Object* obj, const std::string& method, ArgKind kind, float f, const std::string& s);
    // Components gathered for a pass of hooks, each with its object's token: a hook may
    // destroy what comes after it.
    struct HookList {
        std::vector<Component*> comps;
        std::vector<std::weak_ptr<int>> tokens;
        bool gone(size_t i) const { return tokens[i].expired(); }
    };
    // The components of o and everything below it, parents first.
    static void collectHooks(Object& o, HookList& out, bool activeOnly);
    void deactivateHooks(Object& o);
    void awakeAndEnable(const HookList& list);
    void destroyHooks(Object& o, std::set<Object*>& done);

    std::vector<std::unique_ptr<Object>> roots_;
    std::unordered_multimap<std::string, Object*> byName_;
    std::vector<Touch> touches_;
    HitResult pressed_;  // what the finger went down on, until it comes up
    bool down_ = false;
    std::vector<ObjRef> pendingDestroy_;
    std::vector<std::function<void()>> endHooks_;
    std::vector<Component*> newComponents_;
    // Components whose class has an Update, in creation order.
    std::vector<Component*> updatables_;
    void trackUpdatable(Component& c);
    std::shared_ptr<AssetStore> assets_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<TweenSystem> tweens_;
    std::vector<CompRef<Camera>> cameras_;
    std::set<std::string> unknownLogged_;
    double time_ = 0, dt_ = 0, step_ = 1.0 / 60;
    long long frame_ = 0;
    double virtualBase_ = 0;
    long long virtualFrame0_ = 0;
    std::uint64_t serial_ = 0;
    bool virtual_ = false, quit_ = false, backQueued_ = false, backThisFrame_ = false;
    bool structureChanged_ = true;
    int screenW_ = 1080, screenH_ = 1920;
    int resizeW_ = 0, resizeH_ = 0;  // 0: none asked
    World* previous_ = nullptr;
};

// The world of the running program.
inline World& world() { return *World::current(); }

}  // namespace tr
