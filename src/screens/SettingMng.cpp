/*
 * Draws each group of setting buttons from its stored preference, on waking and whenever SetCtr is
 * called after a change.
 */
#include "screens/SettingMng.h"

#include "common/PrefKeys.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"

namespace tr {

TR_COMPONENT(SettingMng) {
    c.field("LvBtns", &SettingMng::LvBtns);
    c.field("SetBtns0", &SettingMng::SetBtns0);
    c.field("SetBtns1", &SettingMng::SetBtns1);
    c.field("SetBtns2", &SettingMng::SetBtns2);
    c.method("SetCtr", &SettingMng::SetCtr);
}

namespace {
void showButton(const std::vector<ObjRef>& group, int index, bool on) {
    // An index below 0, past the end or on an empty reference is ignored, so a group may hold
    // fewer buttons than its count.
    if (index < 0 || static_cast<size_t>(index) >= group.size() || !group[index]) return;
    if (auto* r = group[index]->getComponent<SpriteRenderer>()) r->enabled = on;
    if (auto* c = group[index]->getComponent<BoxCollider2D>()) c->enabled = on;
}

void drawGroup(const std::vector<ObjRef>& group, int count, const IntPref& setting) {
    // All buttons come back first, which restores the one hidden before. With 1 stored in a group
    // of 2, both are shown and then button 1 is hidden.
    for (int i = 0; i < count; ++i) showButton(group, i, true);
    const int stored = setting.get();
    // A value outside the group (a hand-edited file) selects nothing rather than crashing.
    showButton(group, stored, false);
}
}  // namespace

void SettingMng::Awake() { SetCtr(); }

void SettingMng::SetCtr() {
    drawGroup(LvBtns, 3, pref::setStageLv);
    drawGroup(SetBtns0, 2, pref::setSaveMode);
    drawGroup(SetBtns1, 2, pref::setPutMode);
    drawGroup(SetBtns2, 2, pref::setOpenMode);
}

}  // namespace tr
