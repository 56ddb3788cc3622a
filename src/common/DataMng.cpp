#include "common/DataMng.h"

#include <algorithm>

#include "common/BoardSize.h"
#include "common/ClassStatics.h"
#include "common/Helpers.h"
#include "common/PrefKeys.h"
#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/Services.h"

namespace tr {

// First values of the class-wide statics; a reset puts them back (common/ClassStatics.h).
CompRef<DataMng> DataMng::mng = classStatic(DataMng::mng, {});
std::string DataMng::Area = classStatic(DataMng::Area, {});
CompRef<AudioSource> DataMng::mainBgm = classStatic(DataMng::mainBgm, {});
ObjRef DataMng::mainBgmObj = classStatic(DataMng::mainBgmObj, {});
std::vector<std::vector<int>> DataMng::openPoint =
    classStatic(DataMng::openPoint, std::vector<std::vector<int>>(stgCnt, std::vector<int>(kCellCount, 0)));

TR_COMPONENT(DataMng) {}

namespace {

// The first 64 comma-separated flags of a record into `out`. A piece that reads as 1 is an
// opened square; anything else (0, a missing or empty piece, a piece that is not a number)
// is a covered one, so a damaged record keeps every square it still shows as opened.
// Spaces around a piece are allowed. Pieces after the 64th are not looked at. False when
// some piece was not a plain 0 or 1.
bool parseRecord(const std::string& text, std::vector<int>& out) {
    out.assign(kCellCount, 0);
    const auto pieces = splitList(text, ',');
    bool clean = pieces.size() >= kCellCount;
    for (size_t i = 0; i < kCellCount && i < pieces.size(); ++i) {
        std::string_view piece = pieces[i];
        const size_t b = piece.find_first_not_of(' ');
        const size_t e = piece.find_last_not_of(' ');
        const std::string_view trimmed = b == std::string_view::npos ? std::string_view() : piece.substr(b, e - b + 1);
        const auto v = parseInt(trimmed);
        if (v == 1) out[i] = 1;
        if (trimmed.size() != piece.size() || !v || (*v != 0 && *v != 1)) clean = false;
    }
    return clean;
}

}  // namespace

void DataMng::Awake() {
    mng = this;
    mainBgm = getComponent<AudioSource>();
    mainBgmObj = ObjRef(&object());

    for (int n = 0; n < stgCnt; ++n) pref::recOpenCnt(n).writeDefault();
    for (int n = 0; n < stgCnt; ++n) pref::recOpenPoint(n).writeDefault();

    openPoint.assign(stgCnt, std::vector<int>(kCellCount, 0));
    for (int n = 0; n < stgCnt; ++n) {
        const StringPref record = pref::recOpenPoint(n);
        const std::string& key = record.key;
        const std::string text = record.get();
        // A damaged record is only read, never written over here: the next merge of a
        // played game writes it again with every square read as opened.
        if (!parseRecord(text, openPoint[n]))
            logLine("DataMng: " + key + " is not 64 flags; unreadable squares count as covered: " + text);
    }

    pref::setStageLv.writeDefault();
    pref::setSaveMode.writeDefault();
    pref::setPutMode.writeDefault();
    pref::setOpenMode.writeDefault();
}

int DataMng::OpenCnt(int stage) {
    return std::clamp(pref::recOpenCnt(stage).get(), 0, kCellCount);
}

}  // namespace tr
