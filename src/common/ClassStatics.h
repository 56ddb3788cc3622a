// Class-wide statics with their first value written once, in their definition in the
// class's .cpp file:
//
//     int GmMng::stgNo = classStatic(GmMng::stgNo, 0);
//
// and put back to it from there, one at a time (where a new game starts from it) or all at
// once (a test's fresh start), so no second copy of the value is kept by hand.
#pragma once

#include <functional>
#include <type_traits>

namespace tr {

namespace detail {
void recordClassStatic(const void* var, std::function<void()> reset);
void resetClassStaticAt(const void* var);
}  // namespace detail

// Records `var`'s first value and returns it, for the declaration's initialiser.
template <class T>
T classStatic(T& var, std::type_identity_t<T> first) {
    detail::recordClassStatic(&var, [&var, first] { var = first; });
    return first;
}

// `var` back to the value its declaration gave it.
template <class T>
void resetClassStatic(T& var) {
    detail::resetClassStaticAt(&var);
}

// Every class-wide static declared with classStatic back to its first value.
void resetClassStatics();

}  // namespace tr
