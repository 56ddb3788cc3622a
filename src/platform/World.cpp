/*
 * Keeps the tree of live objects and drives it frame by frame, calling component hooks as things
 * are made, switched on or off, resized, destroyed or told to quit. roots_ and each object's
 * children_ own the objects; byName_, newComponents_ and updatables_ hold bare pointers into that
 * tree, so runDestroys takes an object out of them before freeing it. New components go through
 * awakeAndEnable, wait in newComponents_ for runStarts, and get updates after that. destroy()
 * marks and queues; the freeing waits for runDestroys near the end of frame().
 */
#include "platform/World.h"

#include <algorithm>
#include <set>

#include "platform/Assets.h"
#include "platform/Log.h"
#include "platform/PointerRegion.h"
#include "platform/Scheduler.h"
#include "platform/Services.h"
#include "platform/Template.h"
#include "platform/Touch.h"
#include "platform/Tween.h"

namespace tr {

namespace {
World* gCurrent = nullptr;
}  // namespace

namespace detail {
double routineNow() { return gCurrent ? gCurrent->time() : 0; }
long long routineFrame() { return gCurrent ? gCurrent->frameCount() : 0; }
}  // namespace detail

// Both helpers are built before time_, frame_ and the other members declared after them have their
// values, so their constructors must not read the clock through the reference.
World::World() : scheduler_(std::make_unique<Scheduler>(*this)), tweens_(std::make_unique<TweenSystem>(*this)) {
    // Worlds can nest: the newest becomes current and hands the place back to the one before it
    // when it goes.
    previous_ = gCurrent;
    gCurrent = this;
    assets_ = std::make_shared<AssetStore>("");
}

World::~World() {
    scheduler_.reset();  // coroutine frames go before the components they belong to
    // With scheduler_ now null, destroy() returns at once for calls made while roots_ is being
    // cleared.
    tweens_.reset();
    roots_.clear();
    if (gCurrent == this) gCurrent = previous_;
}

World* World::current() { return gCurrent; }

// --- objects ------------------------------------------------------------------------

Object* World::createObject(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object* raw = obj.get();
    raw->hooksLive_ = true;
    raw->parent_ = parent;
    if (parent)
        parent->children_.push_back(std::move(obj));
    else
        roots_.push_back(std::move(obj));
    byName_.emplace(raw->name_, raw);
    structureChanged_ = true;
    return raw;
}

Object* World::instantiate(const std::string& name, Object* parent) {
    // If build throws, nothing has been attached or indexed yet. The finished tree gets its parent
    // and owner before activateTree, so hooks already see it in its final place.
    std::unique_ptr<Object> tree = TemplateLoader(*this).build(name);
    Object* raw = tree.get();
    raw->parent_ = parent;
    if (parent)
        parent->children_.push_back(std::move(tree));
    else
        roots_.push_back(std::move(tree));
    activateTree(*raw);
    return raw;
}

void World::activateTree(Object& root) {
    std::vector<Object*> all;
    std::function<void(Object&)> walk = [&](Object& o) {
        o.hooksLive_ = true;
        byName_.emplace(o.name_, &o);
        all.push_back(&o);
        for (auto& c : o.children_) walk(*c);
    };
    // The whole tree is indexed before the first hook runs, so an Awake can look up objects that
    // come later in the same tree.
    walk(root);
    structureChanged_ = true;
    HookList list;
    // Inactive parts are gathered as well. onActiveChanged does not register components, so they
    // must be on the Start and Update lists from the beginning.
    collectHooks(root, list, false);
    for (Component* c : list.comps) {
        newComponents_.push_back(c);
        trackUpdatable(*c);
    }
    awakeAndEnable(list);
}

void World::awakeAndEnable(const HookList& list) {
    // A hook may destroy or deactivate what comes after it, so each step checks again.
    for (size_t i = 0; i < list.comps.size(); ++i) {
        Component* c = list.comps[i];
        if (list.gone(i) || !c->object_->activeInHierarchy()) continue;
        if (!c->awoken_) {
            // Set before the call, as enabledCalled_ is below: a hook that switches its own object
            // off and on comes back through here, and must not get a second Awake.
            c->awoken_ = true;
            c->Awake();
        }
        if (list.gone(i) || !c->object_->activeInHierarchy()) continue;
        if (!c->enabledCalled_) {
            c->enabledCalled_ = true;
            c->OnEnable();
        }
    }
}

void World::trackUpdatable(Component& c) {
    if (c.info_ && c.info_->hasUpdate) updatables_.push_back(&c);
}

void World::onComponentAdded(Component& c) {
    newComponents_.push_back(&c);
    trackUpdatable(c);
    awakeAndEnable(HookList{{&c}, {c.object_->token_}});
}

// An object's own components come before those of its children. The token stored with each entry
// belongs to the object, so gone() turns true once that object has been freed.
void World::collectHooks(Object& o, HookList& out, bool activeOnly) {
    if (activeOnly && !o.activeInHierarchy()) return;
    for (auto& c : o.components_) {
        out.comps.push_back(c.get());
        out.tokens.push_back(o.token_);
    }
    for (auto& ch : o.children_) collectHooks(*ch, out, activeOnly);
}

void World::onActiveChanged(Object& obj, bool wasActive) {
    structureChanged_ = true;
    if (!wasActive) {
        // Became active: Awake (first time) and OnEnable, parents first.
        HookList list;
        // With activeOnly set, the walk stops at an inactive object, so one switched on beneath an
        // inactive parent gathers nothing.
        collectHooks(obj, list, true);
        awakeAndEnable(list);
    } else {
        deactivateHooks(obj);
    }
}

void World::deactivateHooks(Object& obj) {
    // Routines of everything that is no longer active end here.
    scheduler_->endRoutinesOf(obj, true);
    HookList list;
    collectHooks(obj, list, false);
    for (size_t i = 0; i < list.comps.size(); ++i) {
        Component* c = list.comps[i];
        if (list.gone(i)) continue;
        // OnDisable answers an earlier OnEnable, so a component that was not enabled is passed
        // over. Clearing the flag lets the next activation call OnEnable again, while awoken_
        // stays set and Awake is not repeated.
        if (c->enabledCalled_ && !c->object_->activeInHierarchy()) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
    }
}

void World::destroy(Object* obj) {
    // Nothing to do while the world itself goes (a component's destructor may still ask).
    if (!obj || obj->destroyPending_ || !scheduler_) return;
    // Read before the marks are set, since it has to tell whether the object was active up to this
    // call.
    bool was = obj->activeInHierarchy();
    std::function<void(Object&)> mark = [&](Object& o) {
        o.destroyPending_ = true;
        for (auto& c : o.children_) mark(*c);
    };
    mark(*obj);
    if (was && obj->hooksLive_) deactivateHooks(*obj);
    // Needed also for an object that was already inactive, which skips deactivateHooks above.
    scheduler_->endRoutinesOf(*obj, false);
    pendingDestroy_.emplace_back(obj);
    structureChanged_ = true;
}

// A component that was never awoken gets no OnDestroy, so the hook can rely on Awake having run.
void World::destroyHooks(Object& o, std::set<Object*>& done) {
    // A child destroyed in the same frame as its parent is on the list twice over.
    if (!done.insert(&o).second) return;
    for (auto& c : o.components_)
        if (c->awoken_) c->OnDestroy();
    for (auto& ch : o.children_) destroyHooks(*ch, done);
}

void World::runDestroys() {
    // Destroys requested by OnDestroy hooks are run in the same pass.
    std::set<Object*> done;
    // Goes by index and reads the size anew each round, because OnDestroy may call destroy() and
    // grow the vector, which would invalidate iterators.
    for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
        Object* o = pendingDestroy_[i].get();
        if (!o) continue;
        if (o->hooksLive_) destroyHooks(*o, done);
    }
    // Coroutine frames go before the components they belong to.
    scheduler_->freeEnded();
    // The list is moved out so that a destroy() made while objects are being freed lands in an
    // empty one; the call at the end then handles it.
    auto pending = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& ref : pending) {
        Object* o = ref.get();
        // An earlier entry may have freed this one with its own tree, for example a child added to
        // a dying parent and then destroyed itself.
        if (!o) continue;
        std::function<void(Object&)> unindex = [&](Object& x) {
            // Names are not unique, so the entry is matched by pointer among all those sharing the
            // name.
            auto range = byName_.equal_range(x.name_);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == &x) {
                    byName_.erase(it);
                    break;
                }
            for (auto& c : x.children_) unindex(*c);
        };
        unindex(*o);
        HookList dying;
        collectHooks(*o, dying, false);
        // These bare pointers must leave both lists before the object is freed, or the next
        // runStarts or runUpdates would follow them.
        std::set<Component*> dyingSet(dying.comps.begin(), dying.comps.end());
        newComponents_.erase(std::remove_if(newComponents_.begin(), newComponents_.end(),
                                            [&](Component* c) { return dyingSet.count(c) > 0; }),
                             newComponents_.end());
        updatables_.erase(std::remove_if(updatables_.begin(), updatables_.end(),
                                         [&](Component* c) { return dyingSet.count(c) > 0; }),
                          updatables_.end());
        if (o->parent_) {
            auto& sib = o->parent_->children_;
            // Dropping the owning pointer frees the object together with everything beneath it.
            sib.erase(std::remove_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == o; }), sib.end());
        } else {
            roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == o; }),
                         roots_.end());
        }
    }
    if (!pendingDestroy_.empty()) runDestroys();
}

void World::adoptRoot(std::unique_ptr<Object> obj) { roots_.push_back(std::move(obj)); }

// Hands ownership to the caller, or returns null when obj is not a root. The name index is left
// alone, as the object is expected to live on elsewhere.
std::unique_ptr<Object> World::releaseRoot(Object* obj) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it)
        if (it->get() == obj) {
            auto p = std::move(*it);
            roots_.erase(it);
            return p;
        }
    return nullptr;
}

// Call this after name_ has changed: the old entry is found through oldName and the new one is
// made from obj.name_.
void World::indexName(Object& obj, const std::string& oldName) {
    auto range = byName_.equal_range(oldName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == &obj) {
            byName_.erase(it);
            break;
        }
    byName_.emplace(obj.name_, &obj);
}

namespace {
bool pathEndsWith(const Object& o, std::string_view path) {
    // path "A/B/C" matches an object C whose parent is B whose parent is A.
    const Object* cur = &o;
    while (true) {
        auto slash = path.rfind('/');
        std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        // Running out of parents before the path is used up is a mismatch: "A/B" does not match a
        // root named B.
        if (!cur || cur->name() != last) return false;
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
        cur = cur->parent();
    }
}
std::string_view lastPart(std::string_view p) {
    auto slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}
}  // namespace

Object* World::find(std::string_view nameOrPath, Pick pick) const {
    // The index knows bare names, so "A/B" is looked up as "B" and the candidates are then checked
    // against the full path.
    auto range = byName_.equal_range(std::string(lastPart(nameOrPath)));
    Object* best = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        Object* o = it->second;
        if (!o->activeInHierarchy() || !pathEndsWith(*o, nameOrPath)) continue;
        // The index gives no creation order, so the serial decides between First and Latest.
        if (!best || (pick == Pick::First ? o->serial_ < best->serial_ : o->serial_ > best->serial_)) best = o;
    }
    return best;
}

void World::forEachObject(const std::function<void(Object&)>& fn, bool includeInactive) const {
    std::function<void(Object&)> walk = [&](Object& o) {
        if (!includeInactive && !o.activeInHierarchy()) return;
        fn(o);
        // Indexed because fn may add children; the vector can move, but the objects behind its
        // pointers stay put. Children appended during the walk are visited too.
        for (size_t i = 0; i < o.children_.size(); ++i) walk(*o.children_[i]);
    };
    for (size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i]);
}

// --- calls by name -----------------------------------------------------------------

void World::callMethod(Object* obj, const std::string& method, ArgKind kind, float f, const std::string& s) {
    if (!obj) return;
    ObjRef keep(obj);
    bool found = false;
    std::vector<Component*> comps;
    // Copied because a called method may add components to this object. Those added during the
    // call are not called.
    for (auto& c : obj->components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (!keep) return;
        const ClassInfo::Method* m = c->info_ ? c->info_->method(method) : nullptr;
        if (!m) continue;
        // A value is passed when the method takes that type; otherwise the call falls back to the
        // form without arguments and the value is dropped. A method that has just a float form is
        // not matched by a call without a value and counts as unknown.
        if (kind == ArgKind::Float && m->floatArg) {
            found = true;
            m->floatArg(*c, f);
        } else if (kind == ArgKind::String && m->stringArg) {
            found = true;
            m->stringArg(*c, s);
        } else if (m->noArg) {
            found = true;
            m->noArg(*c);
        } else if (m->routine) {
            found = true;
            scheduler_->start(*c, m->routine(*c), method);
        }
    }
    if (!found) logUnknownName(method, "no method named " + method + " on " + obj->path());
}

void World::sendMessage(Object* obj, const std::string& method) { callMethod(obj, method, ArgKind::None, 0, {}); }
void World::sendMessage(Object* obj, const std::string& method, float value) {
    callMethod(obj, method, ArgKind::Float, value, {});
}
void World::sendMessage(Object* obj, const std::string& method, const std::string& value) {
    callMethod(obj, method, ArgKind::String, 0, value);
}

void World::logUnknownName(const std::string& name, const std::string& line) {
    // The name alone is the key, so the same missing method on a second object is not logged
    // again.
    if (unknownLogged_.insert(name).second) logLine(line);
}

std::vector<std::string> World::liveRoutineNames() const { return scheduler_->liveRoutineNames(); }

// --- frames --------------------------------------------------------------------------

void World::runStarts() {
    // Taken out first, so components made inside a Start collect in the emptied list and get their
    // own Start in the next frame.
    auto batch = std::move(newComponents_);
    newComponents_.clear();
    std::vector<Component*> later;
    for (Component* c : batch) {
        if (c->started_) continue;
        if (!c->object_->activeInHierarchy() || !c->awoken_) {
            later.push_back(c);  // Start waits for the first active frame
            continue;
        }
        c->started_ = true;
        ObjRef keep(c->object_);
        c->Start();
    }
    // Those still waiting go back in front of the newly made ones, which keeps creation order.
    newComponents_.insert(newComponents_.begin(), later.begin(), later.end());
}

void World::runUpdates() {
    // A copy: an Update may create or destroy objects. Destroyed ones are only marked
    // until the end of the frame, so the pointers stay valid through this loop.
    std::vector<Component*> comps = updatables_;
    // The started_ test keeps Update from running before Start, for instance on an object that
    // became active after runStarts.
    for (Component* c : comps)
        if (c->started_ && c->object_->activeInHierarchy()) c->Update();
}

void World::queuePress(float x, float y) { touches_.push_back({true, x, y}); }
void World::queueRelease(float x, float y) { touches_.push_back({false, x, y}); }

void World::deliverInput() {
    // Moves the queued key into this frame and clears the queue, so one press is seen for exactly
    // one frame.
    backThisFrame_ = backQueued_;
    backQueued_ = false;
    auto touches = std::move(touches_);
    touches_.clear();
    for (auto& t : touches) {
        if (t.press) {
            // A platform view (a web page) takes a press that starts over it.
            down_ = !routePointerDown(t.x, t.y);
            if (down_) pressed_ = hitTest(*this, t.x, t.y);
        } else if (routePointerUp(t.x, t.y)) {
        } else if (down_) {
            down_ = false;
            // A tap counts when press and release hit the same thing; sliding off before letting
            // go cancels it. A release without a press of ours does nothing, as down_ is false.
            HitResult released = hitTest(*this, t.x, t.y);
            if (released.same(pressed_)) deliverHit(*this, released);
        }
    }
}

void World::applyScreenResize() {
    const int w = resizeW_, h = resizeH_;
    // Cleared before the hooks run, so an OnScreenResize that asks for another size has it applied
    // in the next frame.
    resizeW_ = resizeH_ = 0;
    if (w <= 0 || h <= 0 || (w == screenW_ && h == screenH_)) return;
    screenW_ = w, screenH_ = h;
    DeviceInfo& dev = services().device;
    dev.screenWidth = w, dev.screenHeight = h;
    structureChanged_ = true;
    // Screens beneath and hidden ones too: they show again later at this size.
    HookList list;
    for (auto& r : roots_) collectHooks(*r, list, false);
    for (size_t i = 0; i < list.comps.size(); ++i)
        if (!list.gone(i) && list.comps[i]->awoken_ && !list.comps[i]->object_->destroyPending())
            list.comps[i]->OnScreenResize();
}

void World::frame(double realDelta) {
    ++frame_;
    // The virtual clock ignores realDelta. Switched on at time 2.0 in frame 10 with a step of 0.5,
    // it gives frame 13 the time 2.0 + 3 * 0.5 = 3.5.
    dt_ = virtual_ ? step_ : realDelta;
    // Virtual time is counted in whole steps, so it does not drift however long a run is.
    time_ = virtual_ ? virtualBase_ + static_cast<double>(frame_ - virtualFrame0_) * step_ : time_ + dt_;
    structureChanged_ = false;
    // Resizing precedes input so that taps are tested against the new layout. runDestroys has to
    // stay behind the hooks, routines and tweens, because runStarts and runUpdates walk bare
    // pointers that must outlive a destroy() made on the way.
    applyScreenResize();
    deliverInput();
    runStarts();
    runUpdates();
    scheduler_->resumeDue(false);
    scheduler_->runInvokes();
    tweens_->advance(dt_);
    scheduler_->resumeDue(true);
    runDestroys();
    for (auto& h : endHooks_) h();
}

double World::secondsUntilDue(double predicatePoll) const {
    if (!touches_.empty() || backQueued_ || resizeW_ > 0 || !pendingDestroy_.empty() || tweens_->count() > 0) return 0;
    // Components on inactive objects can sit in this list for a long time. Counting them would
    // return 0 on every call and the program would not get to sleep.
    for (Component* c : newComponents_)
        if (!c->started_ && c->awoken_ && c->object_->activeInHierarchy()) return 0;
    return scheduler_->secondsUntilDue(time_, predicatePoll);
}

void World::runFor(double seconds) {
    // The small allowance absorbs rounding: if ten steps of 0.1 add up to a hair under 1.0,
    // runFor(1.0) must not run an eleventh.
    double end = time_ + seconds - Scheduler::kTimeEpsilon;
    while (time_ < end && !quit_) frame(step_);
}

void World::quit() {
    if (quit_) return;
    // Set before the hooks, so a quit() called from OnApplicationQuit returns at once. Inactive
    // components get the hook too, awoken or not.
    quit_ = true;
    HookList list;
    for (auto& r : roots_) collectHooks(*r, list, false);
    for (size_t i = 0; i < list.comps.size(); ++i)
        if (!list.gone(i)) list.comps[i]->OnApplicationQuit();
}

}  // namespace tr
