// One shared random generator: seeded from the clock, or from --seed for repeatable runs.
#pragma once

#include <cstdint>

namespace tr {

void seedRandom(std::uint64_t seed);
// A uniform integer in [a, b); a when b <= a.
int randomRange(int a, int b);

}  // namespace tr
