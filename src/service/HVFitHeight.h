// Grows a box's height with the text inside it: the news alert's description box takes
// as many lines as the server's notice needs.
#pragma once

#include <string>
#include <string_view>

#include "platform/Ui.h"

namespace tr {

class HVFitHeight : public Component {
public:
    CompRef<Text> Target;
    float minHeight = 0;
    float maxHeight = 400;
    float padding = 8;
    float lineSpacing = 1.3f;  // line height as a multiple of the font size
    // When above zero: a text too long for maxHeight is set smaller, down to this size,
    // so that it stays inside the box instead of running over what lies below it; one
    // too long even then is cut short and ends in "…".
    int minFontSize = 0;
    // Optional: a panel around the box that grows with it (its height = box + panelExtra,
    // at least panelMin).
    CompRef<RectTransform> Panel;
    float panelExtra = 0;
    float panelMin = 0;

    void Update() override { fit(); }
    void fit();

    // Lines `text` takes at `fontSize` in a box `width` wide (canvas units), wrapping
    // at the box edge; CJK characters count a full font size wide, others about half.
    static int estimateLines(std::string_view text, int fontSize, float width);

private:
    // The longest start of `text`, ended with "…", that fits maxHeight at `size`.
    std::string fitted(const std::string& text, int size, float width) const;
    int baseFontSize_ = 0;  // the text's own size, before any shrinking
};

}  // namespace tr
