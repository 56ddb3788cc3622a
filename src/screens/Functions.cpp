/*
 * Draws a number into a row of digit sprites and describes a PNG file as a sprite. Both number
 * calls share drawDigits and differ only in what fills the places above the leading digit.
 */
#include "screens/Functions.h"

#include <memory>

#include "platform/Log.h"
#include "platform/Render.h"

namespace tr {

namespace {

void drawDigits(int score, int digit, Functions::Places renderers, const Functions::Digits& sprites, bool zeros) {
    if (digit <= 0) return;
    // Too few places is a set-up mistake; draw what fits rather than read past the list.
    if (score < 0) score = 0;
    // 305 gives 3 and 0 gives 1, so a zero score still shows its ones digit.
    const int len = static_cast<int>(std::to_string(score).size());
    int rest = score;  // score / 10^i
    for (int i = 0; i < digit; ++i, rest /= 10) {
        if (i >= static_cast<int>(renderers.size())) {
            logLine("DispNumber: " + std::to_string(digit) + " places asked, " + std::to_string(renderers.size()) +
                    " renderers given");
            return;
        }
        const int d = rest % 10;
        SpriteRenderer* r = renderers[i].get();
        // An empty slot is skipped, but the loop still divides rest, so later places keep their
        // right digits.
        if (!r) continue;
        r->sprite = sprites[d];
        // With 305 in five places, the zero at i = 1 stays because len - 1 is 2, while places 3
        // and 4 become blank or zero.
        if (i >= 1 && d == 0 && i >= len - 1) r->sprite = zeros ? sprites[0] : nullptr;
    }
}

}  // namespace

void Functions::DispNumber(int score, int digit, Places renderers, Places, const Digits& sprites) {
    drawDigits(score, digit, renderers, sprites, false);
}

void Functions::DispNumberZero(int score, int digit, Places renderers, Places, const Digits& sprites) {
    drawDigits(score, digit, renderers, sprites, true);
}

SpriteRef Functions::ReadTexture(const std::string& path, int width, int height) {
    int w = 0, h = 0;
    if (!readPngSize(path, w, h)) {
        logLine("ReadTexture: cannot read a PNG picture from " + path);
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    s->name = path;
    s->file = path;
    // A width or height of zero or less falls back to the file's own size.
    s->pixelWidth = width > 0 ? width : w;
    s->pixelHeight = height > 0 ? height : h;
    return s;
}

}  // namespace tr
