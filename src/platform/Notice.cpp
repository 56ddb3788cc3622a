#include "platform/Notice.h"

#include <algorithm>

#include "platform/Reflect.h"
#include "platform/Routine.h"
#include "platform/Ui.h"
#include "platform/World.h"

namespace tr {

namespace {

constexpr const char* kNoticeName = "ScreenNotice";
constexpr int kNoticeSort = 29000;  // over the screens, under the focus ring
constexpr double kFade = 0.25;

}  // namespace

// Counts the notice's time down and fades it; the notice's object goes at the end.
class NoticeTimer : public Component {
public:
    double left = 0;
    // Counting down in Update alone leaves a window that sleeps until the next input with
    // the notice up for good: the routine's waits are what wake it.
    void Start() override { startRoutine(wake(), "NoticeWake"); }
    Routine wake() {
        co_await seconds(std::max(0.0, left - kFade));
        for (;;) co_await nextFrame();
    }
    void Update() override {
        left -= world().deltaTime();
        const float a = static_cast<float>(std::clamp(left / kFade, 0.0, 1.0));
        if (band) band->color.a = a * bandAlpha;
        if (label) label->color.a = a;
        if (left <= 0) world().destroy(&object());
    }
    CompRef<Image> band;
    CompRef<Text> label;
    float bandAlpha = 1;
};
TR_COMPONENT(NoticeTimer) {}

void hideNotice(World& world) {
    while (Object* old = world.find(kNoticeName)) world.destroy(old);
}

void showNotice(World& world, const std::string& text, double seconds) {
    hideNotice(world);
    const float sw = static_cast<float>(world.screenWidth()), sh = static_cast<float>(world.screenHeight());
    Object* root = world.createObject(kNoticeName);
    root->addComponent<Canvas>()->sortOrder = kNoticeSort;
    auto* rootRect = root->addComponent<RectTransform>();
    rootRect->anchorMin = {0, 0}, rootRect->anchorMax = {1, 1}, rootRect->sizeDelta = {0, 0};

    // Canvas units are screen pixels here (no scaler), y up from the bottom.
    const float w = sw * 0.9f, h = std::max(48.0f, sh * 0.066f);
    const float x = (sw - w) / 2, top = sh * 0.018f;
    Object* band = world.createObject("NoticeBand", root);
    auto* br = band->addComponent<RectTransform>();
    br->anchorMin = br->anchorMax = br->pivot = {0, 0};
    br->anchoredPosition = {x, sh - top - h};
    br->sizeDelta = {w, h};
    auto* bi = band->addComponent<Image>();
    bi->color = Color{0.23f, 0.16f, 0.10f, 0.92f};
    bi->raycastTarget = false;

    Object* label = world.createObject("NoticeText", band);
    auto* lr = label->addComponent<RectTransform>();
    lr->anchorMin = {0, 0}, lr->anchorMax = {1, 1}, lr->sizeDelta = {-w * 0.06f, 0};
    auto* t = label->addComponent<Text>();
    t->text = text;
    t->fontSize = std::max(12, static_cast<int>(sw / 30));
    t->color = Color{1, 0.97f, 0.9f, 1};
    t->alignment = "middle-center";

    auto* timer = root->addComponent<NoticeTimer>();
    timer->left = seconds + kFade;
    timer->band = bi;
    timer->label = t;
    timer->bandAlpha = bi->color.a;
}

}  // namespace tr
