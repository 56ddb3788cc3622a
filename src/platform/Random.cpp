#include "platform/Random.h"

#include <chrono>
#include <random>

namespace tr {
namespace {
std::mt19937_64& engine() {
    static std::mt19937_64 e(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return e;
}
}  // namespace

void seedRandom(std::uint64_t seed) { engine().seed(seed); }

int randomRange(int a, int b) {
    if (b <= a) return a;
    std::uniform_int_distribution<int> d(a, b - 1);
    return d(engine());
}

}  // namespace tr
