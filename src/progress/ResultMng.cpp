#include "progress/ResultMng.h"

#include "common/ClassStatics.h"
#include "common/DataMng.h"
#include "common/Helpers.h"
#include "common/PrefKeys.h"
#include "game/GmMng.h"
#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Notice.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "progress/SaveNotice.h"
#include "screens/Functions.h"
#include "screens/UiMng.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
ObjRef ResultMng::GameScene = classStatic(ResultMng::GameScene, {});

TR_COMPONENT(ResultMng) {
    c.field("ScrObj", &ResultMng::ScrObj);
    c.field("ScrObjPosi", &ResultMng::ScrObjPosi);
    c.field("ScrDigsP", &ResultMng::ScrDigsP);
    c.field("ScrDigsE", &ResultMng::ScrDigsE);
    c.field("Index", &ResultMng::Index);
    c.field("IndexText", &ResultMng::IndexText);
}

namespace {
PrefStore& prefs() { return *services().prefs; }
}  // namespace

void ResultMng::Awake() {
    // The stage select stays alive under the game; it only hides while the result shows.
    if (Object* sel = GmMng::SelectScene.get()) sel->setActive(false);

    const int player = GmMng::score[0], opponent = GmMng::score[1];
    ShowCount(player, ScrObj[0], ScrObjPosi[0], ScrDigsP);
    ShowCount(opponent, ScrObj[1], ScrObjPosi[1], ScrDigsE);

    int caption = player > opponent ? 0 : player < opponent ? 1 : 2;
    if (Index) Index->sprite = IndexText[caption];

    if (pref::setSaveMode.get() == 0 || player > opponent)
        // A log line alone is lost on a player: say it on the screen as well, longer than
        // a share notice, as it is two lines to read.
        if (!SaveProgress(GmMng::stgNo))
            showNotice(world(), resultNotSavedText(japanese(), prefs().lastFailure()), 6.0);

    if (pref::setBgmFlag.get() == 0)
        if (auto* own = getComponent<AudioSource>()) own->play();
}

void ResultMng::ShowCount(int count, ObjRef& group, Vec3& startPos, const Places& digits) {
    if (Object* g = group.get()) {
        startPos = g->worldPosition();
        // The digits are laid out for one place; a second place needs the group nudged right.
        if (std::to_string(count).size() == 2) g->setWorldPosition({startPos.x + 0.21f, startPos.y, startPos.z});
    }
    Functions::DispNumber(count, 2, digits, {}, UiMng::bigNums);
}

std::string ResultMng::RecordText(const std::vector<int>& flags) {
    std::string text;
    for (int f : flags) text += std::to_string(f) + ",";
    if (!text.empty()) text.pop_back();
    return text;
}

bool ResultMng::SaveProgress(int stage) {
    if (stage < 0 || stage >= DataMng::stgCnt || stage >= static_cast<int>(DataMng::openPoint.size())) {
        logLine("no stage " + std::to_string(stage) + ": nothing stored");
        return true;
    }
    const std::string n = std::to_string(stage);
    std::vector<int>& row = DataMng::openPoint[stage];
    if (row.size() < kCellCount) row.resize(kCellCount, 0);

    // The stored count goes on from where it was: each square this game opens adds one.
    // It is kept within 0..64, which also leaves no room for the sum to overflow.
    int cnt = DataMng::OpenCnt(stage);
    for (int i = 0; i < kCellCount; ++i) {
        if (row[i] == 0 && GmMng::recOpenBox[i] == 1) {
            row[i] = 1;
            if (cnt < kCellCount) ++cnt;
        }
    }

    std::vector<int> flags(row.begin(), row.begin() + kCellCount);
    const StringPref record = pref::recOpenPoint(stage);
    const IntPref count = pref::recOpenCnt(stage);
    record.set(RecordText(flags));
    count.set(cnt);
    // On the disk before the line: whoever reads the line may rely on it, and a kill right
    // after it must not lose the game.
    const bool stored = prefs().save();
    logLine("no: " + n + " cnt: " + std::to_string(count.get()) + "  " + record.get() +
            (stored ? "" : "  (not stored)"));
    return stored;
}

void ResultMng::OnDestroy() {
    // The share's notice (or the save's) is about this result: it must not lie over the
    // score row of the game that may start next.
    hideNotice(world());
    if (AudioSource* bgm = DataMng::mainBgm.get()) {
        bgm->stop();
        if (pref::setBgmFlag.get() == 0) {
            bgm->setVolume(1);
            bgm->play();
        }
    }
}

}  // namespace tr
