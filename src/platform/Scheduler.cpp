/*
 * Runs routines and delayed calls against the world's clock and frame counter. start() takes over
 * a routine's handle and resumes it at once; each wait is then stored in the promise, where
 * resumeDue() tests it. Ending a routine takes two steps: a dead mark, then destruction of its
 * frame in resumeDue() or freeEnded(). Each record keeps a weak token of the owner's object,
 * tested before the raw owner pointer is followed.
 */
#include "platform/Scheduler.h"

#include <algorithm>
#include <limits>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/World.h"

namespace tr {

// A record holds a bare handle that frees nothing by itself, so frames still suspended are
// destroyed here.
Scheduler::~Scheduler() {
    for (auto& r : routines_)
        if (r.h) r.h.destroy();
}

// --- routines ------------------------------------------------------------------------

void Scheduler::start(Component& owner, Routine r, std::string name) {
    if (!r.valid()) return;
    RoutineRec rec{r.release(), &owner, owner.object_->token_, std::move(name)};
    if (!owner.object_->activeInHierarchy()) {
        // A routine can't start on an inactive object.
        rec.h.destroy();
        return;
    }
    routines_.push_back(std::move(rec));
    resume(routines_.back());
}

// The resumed routine may start another, which can grow routines_ and move its records. So rec is
// not used after h.resume(), only the index, and running_ is saved and restored because such
// starts nest.
void Scheduler::resume(RoutineRec& rec) {
    int index = static_cast<int>(&rec - routines_.data());
    Routine::Handle h = rec.h;
    int saved = running_;
    running_ = index;
    h.promise().wait = WaitKind::None;
    h.resume();
    running_ = saved;
    if (h.done()) routines_[index].dead = true;
}

void Scheduler::resumeDue(bool endPhase) {
    const double now = world_.time();
    const long long frame = world_.frameCount();
    // Routines started during this pass lie beyond n and are first considered in the next one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        if (routines_[i].dead) continue;
        if (routines_[i].token.expired()) {
            routines_[i].dead = true;
            continue;
        }
        auto& p = routines_[i].h.promise();
        bool due = false;
        if (endPhase) {
            due = p.wait == WaitKind::EndOfFrame;
        } else {
            switch (p.wait) {
                // A wakeTime of 0.5 counts as reached at a clock of 0.4999999995, since adding
                // 1e-9 passes it. The frame test still rules out the frame in which the wait
                // began.
                case WaitKind::Seconds: due = frame > p.waitFrame && now + kTimeEpsilon >= p.wakeTime; break;
                case WaitKind::NextFrame: due = frame > p.waitFrame; break;
                case WaitKind::Until: due = frame > p.waitFrame && (!p.until || p.until()); break;
                default: break;
            }
        }
        // The predicate may itself have ended this routine, so dead is read again.
        if (due && !routines_[i].dead) resume(routines_[i]);
    }
    for (auto& r : routines_)
        if (r.dead && r.h) {
            r.h.destroy();
            r.h = {};
        }
    // Erasing shifts later records and would leave running_ naming the wrong one, so emptied
    // records stay while a routine runs.
    if (running_ < 0)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineRec& r) { return !r.h; }),
                        routines_.end());
}

// Only marks the records, so a routine may end itself through this while it is still running.
void Scheduler::endRoutinesOf(Object& obj, bool onlyInactive) {
    for (auto& r : routines_) {
        if (r.dead || r.token.expired()) {
            r.dead = true;
            continue;
        }
        Object* o = r.owner->object_;
        bool inside = false;
        for (Object* p = o; p; p = p->parent())
            if (p == &obj) {
                inside = true;
                break;
            }
        if (inside && (!onlyInactive || !o->activeInHierarchy())) r.dead = true;
    }
}

void Scheduler::freeEnded() {
    for (auto& r : routines_)
        if (r.dead && r.h && (int)(&r - routines_.data()) != running_) {
            // The running routine is passed over because a coroutine may be destroyed only while
            // it is suspended.
            r.h.destroy();
            r.h = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineRec& r) { return !r.h; }),
                    routines_.end());
}

std::vector<std::string> Scheduler::liveRoutineNames() const {
    std::vector<std::string> out;
    for (auto& r : routines_)
        if (!r.dead && !r.token.expired()) out.push_back(r.owner->object_->path() + ": " + r.name);
    return out;
}

// --- delayed calls -------------------------------------------------------------------

void Scheduler::invoke(Component& owner, std::string method, double seconds) {
    invokes_.push_back({&owner, owner.object_->token_, std::move(method), world_.time() + seconds, world_.frameCount()});
}

void Scheduler::cancelInvokes(Component& owner) {
    std::erase_if(invokes_, [&](const InvokeRec& r) { return r.owner == &owner; });
}

// Due calls leave invokes_ before the first one runs, so a called method can schedule or cancel
// others without upsetting the loop.
void Scheduler::runInvokes() {
    const double now = world_.time();
    const long long frame = world_.frameCount();
    std::vector<InvokeRec> due;
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        if (it->token.expired() || it->owner->object_->destroyPending()) {
            it = invokes_.erase(it);
        } else if (frame > it->frame && now + kTimeEpsilon >= it->due) {
            due.push_back(*it);
            it = invokes_.erase(it);
        } else {
            ++it;
        }
    }
    // Calls due at 2.0, 1.5 and 1.5 run as both 1.5 ones in the order they were scheduled, then
    // 2.0.
    std::stable_sort(due.begin(), due.end(), [](const InvokeRec& a, const InvokeRec& b) { return a.due < b.due; });
    for (auto& r : due) {
        // An earlier call of this batch may have destroyed the owner.
        if (r.token.expired() || r.owner->object_->destroyPending()) continue;
        const ClassInfo::Method* m = r.owner->info_ ? r.owner->info_->method(r.method) : nullptr;
        if (m && m->noArg)
            m->noArg(*r.owner);
        else if (m && m->routine)
            start(*r.owner, m->routine(*r.owner), r.method);
        else
            world_.logUnknownName(r.method, "no method named " + r.method + " to invoke on " + r.owner->object_->path());
    }
}

double Scheduler::secondsUntilDue(double now, double predicatePoll) const {
    double due = std::numeric_limits<double>::infinity();
    for (auto& r : routines_) {
        if (r.dead || r.token.expired() || !r.h) continue;
        switch (r.h.promise().wait) {
            case WaitKind::Seconds: due = std::min(due, r.h.promise().wakeTime - now); break;
            case WaitKind::Until: due = std::min(due, predicatePoll); break;
            case WaitKind::NextFrame:
            case WaitKind::EndOfFrame: return 0;
            default: break;
        }
    }
    for (auto& i : invokes_)
        if (!i.token.expired()) due = std::min(due, i.due - now);
    // An overdue entry gives a negative difference, which becomes 0.
    return std::max(due, 0.0);
}

}  // namespace tr
