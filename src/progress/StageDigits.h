// Two-place counts (result counts, tile counts) drawn with digit sprites.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace tr {

// Draws `count` into two places, [0] the ones; the tens place stays blank below 10.
inline void dispCount(int count, std::vector<CompRef<SpriteRenderer>>& digits, const std::vector<SpriteRef>& sprites) {
    if (sprites.size() < 10 || count < 0) return;
    const int len = static_cast<int>(std::to_string(count).size());
    int div = 1;
    for (int i = 0; i < 2 && i < static_cast<int>(digits.size()); ++i, div *= 10) {
        SpriteRenderer* r = digits[i].get();
        if (!r) continue;
        int d = (count / div) % 10;
        r->sprite = (i >= 1 && d == 0 && i >= len - 1) ? nullptr : sprites[d];
    }
}

}  // namespace tr
