// Calls a registered no-argument method of one component by name. The screens start
// the service module and its web viewer this way, so they need only the class's
// registration, not its definition, and a missing class is a log line, not a crash.
#pragma once

#include <string>

#include "platform/Engine.h"

namespace tr {

inline bool callByName(Component* c, const std::string& method) {
    if (!c) return false;
    const ClassInfo::Method* m = c->classInfo().method(method);
    if (!m || !m->noArg) {
        logLine("No method " + method + " on " + c->classInfo().name);
        return false;
    }
    m->noArg(*c);
    return true;
}

}  // namespace tr
