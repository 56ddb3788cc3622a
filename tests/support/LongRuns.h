// Loops that measure robustness (kills, two copies at once) run briefly in the default test
// run and at full length when TR_LONG_TESTS=1 is set (`make test-long`), where they also
// print their figures.
#pragma once

#include <cstdlib>
#include <cstring>

namespace tr::test {

inline bool longTests() {
    const char* v = std::getenv("TR_LONG_TESTS");
    return v && *v && std::strcmp(v, "0") != 0;
}

// `quick` rounds in the default run, `full` in the long one.
inline int rounds(int quick, int full) { return longTests() ? full : quick; }

}  // namespace tr::test
