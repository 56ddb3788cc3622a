// FNV-1a over the values that decide what something looks like: equal hashes between two
// frames mean nothing visible changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Math.h"

namespace tr {

struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T> void add(const T& v) { bytes(&v, sizeof v); }
    void add(const std::string& s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
    void add(const Color& c) { add(c.r), add(c.g), add(c.b), add(c.a); }
    void add(const Vec3& v) { add(v.x), add(v.y), add(v.z); }
    void add(const Rect& r) { add(r.x), add(r.y), add(r.w), add(r.h); }
};

}  // namespace tr
