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

// The first component of the registered class `className` at or below `root`, inactive
// objects included. By name, so that the caller needs no definition of the class.
inline Component* findComponentByClass(Object* root, const std::string& className) {
    if (!root) return nullptr;
    for (auto& c : root->components())
        if (c->classInfo().name == className) return c.get();
    for (auto& ch : root->children())
        if (Component* c = findComponentByClass(ch.get(), className)) return c;
    return nullptr;
}

// The first object of that name at or below `root`, inactive ones included.
inline Object* findDescendant(Object* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name() == name) return root;
    for (auto& ch : root->children())
        if (Object* o = findDescendant(ch.get(), name)) return o;
    return nullptr;
}

}  // namespace tr
