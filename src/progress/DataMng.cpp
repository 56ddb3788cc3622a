#include "progress/DataMng.h"


#include "platform/Prefs.h"
#include "screens/Helpers.h"

namespace tr {

TR_COMPONENT(DataMng) {}

namespace {

const char* kZeroRecord =
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// The first 64 comma-separated integers of a record; false when there are fewer or one
// of them is not a decimal integer. Pieces after the 64th are not looked at.
bool parseRecord(const std::string& text, std::vector<int>& out) {
    out.assign(64, 0);
    const auto pieces = splitList(text, ',');
    if (pieces.size() < 64) return false;
    for (int i = 0; i < 64; ++i) {
        auto v = parseInt(pieces[i]);
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

}  // namespace

void DataMng::Awake() {
    mng = this;
    mainBgm = getComponent<AudioSource>();
    mainBgmObj = ObjRef(&object());

    PrefStore* prefs = services().prefs;
    if (!prefs) {
        logLine("DataMng: no preference store; progress starts empty");
        openPoint.assign(stgCnt, std::vector<int>(64, 0));
        return;
    }
    for (int n = 0; n < stgCnt; ++n)
        if (!prefs->hasKey("recOpenCnt" + std::to_string(n))) prefs->setInt("recOpenCnt" + std::to_string(n), 0);
    for (int n = 0; n < stgCnt; ++n)
        if (!prefs->hasKey("recOpenPoint" + std::to_string(n)))
            prefs->setString("recOpenPoint" + std::to_string(n), kZeroRecord);

    openPoint.assign(stgCnt, std::vector<int>(64, 0));
    for (int n = 0; n < stgCnt; ++n) {
        const std::string key = "recOpenPoint" + std::to_string(n);
        const std::string text = prefs->getString(key);
        if (parseRecord(text, openPoint[n])) continue;
        // An unreadable record counts as all covered. The count is reset with it, so that
        // the next merge adds to a count that matches the flags.
        logLine("DataMng: " + key + " is not 64 numbers, stage " + std::to_string(n) + " starts over: " + text);
        openPoint[n].assign(64, 0);
        prefs->setString(key, kZeroRecord);
        prefs->setInt("recOpenCnt" + std::to_string(n), 0);
    }

    if (!prefs->hasKey("setStageLv")) prefs->setInt("setStageLv", 1);
    if (!prefs->hasKey("setSaveMode")) prefs->setInt("setSaveMode", 1);
    if (!prefs->hasKey("setPutMode")) prefs->setInt("setPutMode", 1);
    if (!prefs->hasKey("setOpenMode")) prefs->setInt("setOpenMode", 1);
}

}  // namespace tr
