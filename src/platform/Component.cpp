/*
 * Passes a component's routines and delayed calls to its world's scheduler, and keeps one
 * process-wide registry where classes are found by name or by C++ type.
 */
#include "platform/Component.h"

#include "platform/Log.h"
#include "platform/Routine.h"
#include "platform/Scheduler.h"
#include "platform/World.h"

namespace tr {

void Component::startRoutine(const std::string& name) {
    const ClassInfo::Method* m = info_ ? info_->method(name) : nullptr;
    // A method registered without a routine body counts as unknown too: it is reported and nothing
    // starts.
    if (!m || !m->routine) {
        world().logUnknownName(name, "unknown routine: " + name);
        return;
    }
    world().scheduler().start(*this, m->routine(*this), name);
}

void Component::startRoutine(Routine routine, std::string name) {
    world().scheduler().start(*this, std::move(routine), std::move(name));
}

void Component::invoke(const std::string& method, double seconds) { world().scheduler().invoke(*this, method, seconds); }

void Component::cancelInvoke() { world().scheduler().cancelInvokes(*this); }

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry r;
    return r;
}

// Adding a known name refills its existing entry, keeping the fields and methods already there.
// The name map owns each entry on the heap, so pointers to it hold as the maps grow.
ClassInfo& ClassRegistry::add(const std::string& name, std::type_index type) {
    auto& slot = byName_[name];
    if (!slot) slot = std::make_unique<ClassInfo>();
    slot->name = name;
    slot->type = type;
    byType_[type] = slot.get();
    return *slot;
}

const ClassInfo* ClassRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ClassInfo* ClassRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Not rethrowing ends only this routine; the exception never reaches the code that resumed it.
void Routine::promise_type::unhandled_exception() noexcept {
    logLine("a routine ended with an exception");
}

}  // namespace tr
