/*
 * Keeps a list of class-wide statics, each with a closure that restores its first value, so one
 * static or the whole list can be reset.
 */
#include "common/ClassStatics.h"

#include <vector>

#include "platform/Log.h"

namespace tr {
namespace {

struct Entry {
    const void* var;
    std::function<void()> reset;
};

// Filled while the program's statics are initialised, before main.
std::vector<Entry>& entries() {
    // Built on first use, so a static in another source file can register whatever the
    // initialisation order.
    static std::vector<Entry> list;
    return list;
}

}  // namespace

namespace detail {

void recordClassStatic(const void* var, std::function<void()> reset) { entries().push_back({var, std::move(reset)}); }

void resetClassStaticAt(const void* var) {
    for (auto& e : entries())
        if (e.var == var) return e.reset();
    logLine("resetClassStatic: a static not declared with classStatic");
}

}  // namespace detail

void resetClassStatics() {
    for (auto& e : entries()) e.reset();
}

}  // namespace tr
