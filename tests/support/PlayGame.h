// Playing a whole game in the app through real taps, for flow tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game/GmMng.h"
#include "support/AppHarness.h"

namespace tr::test {

// The cells the player may take now: the player's turn, no move taken yet, and the cells'
// colliders on.
inline std::vector<int> legalCells(AppHarness& h) {
    std::vector<int> v;
    if (!GmMng::mng || !GmMng::turn || GmMng::mng->moveTaken) return v;
    for (int n = 0; n < 64; ++n)
        if (Object* o = h.find("Box" + std::to_string(n)))
            if (auto* c = o->getComponent<BoxCollider2D>(); c && c->enabled) v.push_back(n);
    return v;
}

// Plays to the result screen: a corner when one is free, else the first legal cell. False
// when the game stalls on the way.
inline bool playToResult(AppHarness& h) {
    auto resultShows = [&] { return h.find("ResultScene") != nullptr; };
    for (int moves = 0; moves < 40; ++moves) {
        if (!h.runUntil([&] { return resultShows() || !legalCells(h).empty(); }, 30)) return false;
        if (resultShows()) return true;
        std::vector<int> legal = legalCells(h);
        int pick = legal.front();
        for (int corner : {0, 7, 56, 63})
            if (std::find(legal.begin(), legal.end(), corner) != legal.end()) pick = corner;
        if (!h.tap("Box" + std::to_string(pick))) return false;
    }
    return h.runUntil(resultShows, 30);
}

}  // namespace tr::test
