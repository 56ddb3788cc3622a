#include "service/HVFitHeight.h"

#include <algorithm>
#include <cmath>

#include "platform/Reflect.h"
#include "platform/Ui.h"

namespace tr {

TR_COMPONENT(HVFitHeight) {
    c.field("Target", &HVFitHeight::Target);
    c.field("minHeight", &HVFitHeight::minHeight);
    c.field("maxHeight", &HVFitHeight::maxHeight);
    c.field("padding", &HVFitHeight::padding);
    c.field("lineSpacing", &HVFitHeight::lineSpacing);
    c.field("minFontSize", &HVFitHeight::minFontSize);
    c.field("Panel", &HVFitHeight::Panel);
    c.field("panelExtra", &HVFitHeight::panelExtra);
    c.field("panelMin", &HVFitHeight::panelMin);
}

int HVFitHeight::estimateLines(std::string_view text, int fontSize, float width) {
    if (text.empty() || fontSize <= 0) return 0;
    int lines = 1;
    float run = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++lines;
            run = 0;
            ++i;
            continue;
        }
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const float w = fontSize * (len >= 3 ? 1.0f : 0.55f);
        if (run > 0 && width > 0 && run + w > width) {
            ++lines;
            run = 0;
        }
        run += w;
        i += len;
    }
    // A closing line break starts no visible line.
    if (text.back() == '\n') --lines;
    return lines;
}

std::string HVFitHeight::fitted(const std::string& text, int size, float width) const {
    static const std::string kEllipsis = "…";
    auto fits = [&](size_t n) {
        const int lines = estimateLines(text.substr(0, n) + kEllipsis, size, width);
        return lines * size * lineSpacing + padding <= maxHeight;
    };
    // The longest prefix that fits with the ellipsis after it, at a character boundary.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    while (lo > 0 && (static_cast<unsigned char>(text[lo]) & 0xC0) == 0x80) --lo;
    std::string out = text.substr(0, lo);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out + kEllipsis;
}

void HVFitHeight::fit() {
    auto* rt = getComponent<RectTransform>();
    if (!rt || !Target) return;
    const float width = rt->canvasRect().w;
    if (baseFontSize_ <= 0) baseFontSize_ = Target->fontSize;
    auto heightAt = [&](int size) {
        const int lines = estimateLines(Target->text, size, width);
        return lines > 0 ? lines * size * lineSpacing + padding : 0.0f;
    };
    int size = baseFontSize_;
    while (minFontSize > 0 && size > minFontSize && heightAt(size) > maxHeight) --size;
    // Still too long at the smallest size: the text is cut to what the box holds, so it
    // never runs past the box and off the screen.
    if (minFontSize > 0 && heightAt(size) > maxHeight) Target->text = fitted(Target->text, size, width);
    Target->fontSize = size;
    float h = heightAt(size);
    h = std::clamp(h, minHeight, std::max(minHeight, maxHeight));
    // sizeDelta is the height itself when the box's anchors don't stretch vertically.
    const float stretch = rt->canvasRect().h - rt->sizeDelta.y;
    rt->sizeDelta.y = h - stretch;
    if (Panel) {
        const float ph = std::max(panelMin, h + panelExtra);
        Panel->sizeDelta.y = ph - (Panel->canvasRect().h - Panel->sizeDelta.y);
    }
}

}  // namespace tr
