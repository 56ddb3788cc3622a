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
