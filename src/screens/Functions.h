// Shared helpers of the screens: numbers drawn with digit sprites, one renderer per
// decimal place, and a picture file loaded as a sprite.
#pragma once

#include <string>
#include <vector>

#include "platform/Render.h"

namespace tr {

class Functions {
public:
    using Places = std::vector<CompRef<SpriteRenderer>>;

    // Draws `score` into `renderers` (ones place first), `digit` places; the places above
    // the leading digit are left blank. `comma` is accepted and unused.
    static void DispNumber(int score, int digit, const Places& renderers, const Places& comma,
                           const std::vector<SpriteRef>& sprites);
    // The same, with the zero sprite in the places above the leading digit.
    static void DispNumberZero(int score, int digit, const Places& renderers, const Places& comma,
                               const std::vector<SpriteRef>& sprites);
    // A PNG file as a sprite of width x height pixels; the drawing backend decodes it
    // (bilinear) the first time it is drawn. Null, with a log line, when the file cannot
    // be read or is not a PNG.
    static SpriteRef ReadTexture(const std::string& path, int width, int height);
    // Draws a new 16-character device identifier into CmnMng::UUID (FunctionsUuid.cpp).
    static void makeUUID();
};

}  // namespace tr
