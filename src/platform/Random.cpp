#include "platform/Random.h"

#include <chrono>

namespace tr {
namespace {

// xoshiro256** seeded through splitmix64, and our own reduction to a range: the standard
// library's distributions differ between libstdc++ and libc++, and one seed must give the
// same game on the desktop and in the browser.
struct Generator {
    std::uint64_t s[4];

    static std::uint64_t splitmix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    explicit Generator(std::uint64_t seed) { reseed(seed); }
    void reseed(std::uint64_t seed) {
        for (auto& w : s) w = splitmix(seed);
    }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

Generator& generator() {
    static Generator g(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return g;
}

}  // namespace

void seedRandom(std::uint64_t seed) { generator().reseed(seed); }

int randomRange(int a, int b) {
    if (b <= a) return a;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Draws above the largest multiple of the span are redrawn, so every value is equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t x;
    do x = generator().next();
    while (x >= limit);
    return static_cast<int>(a + static_cast<std::int64_t>(x % span));
}

}  // namespace tr
