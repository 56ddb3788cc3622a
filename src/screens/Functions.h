// Shared helpers of the screens: numbers drawn with digit sprites, one renderer per
// decimal place, and a picture file loaded as a sprite.
#pragma once

#include <array>
#include <span>
#include <string>

#include "platform/Render.h"

namespace tr {

class Functions {
public:
    // Renderers, one per decimal place, [0] the ones place.
    using Places = std::span<const CompRef<SpriteRenderer>>;
    // The sprites of the digits 0 to 9.
    using Digits = std::array<SpriteRef, 10>;

    // Draws `score` into `renderers` (ones place first), `digit` places; the places above
    // the leading digit are left blank. `comma` is accepted and unused.
    static void DispNumber(int score, int digit, Places renderers, Places comma, const Digits& sprites);
    // The same, with the zero sprite in the places above the leading digit.
    static void DispNumberZero(int score, int digit, Places renderers, Places comma, const Digits& sprites);
    // A PNG file as a sprite of width x height pixels; the drawing backend decodes it
    // (bilinear) the first time it is drawn. Null, with a log line, when the file cannot
    // be read or is not a PNG.
    static SpriteRef ReadTexture(const std::string& path, int width, int height);
    // Draws a new 16-character device identifier into CmnMng::UUID (FunctionsUuid.cpp).
    static void makeUUID();
};

}  // namespace tr
