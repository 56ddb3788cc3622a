/*
 * Builds the texts for the two shares from plain numbers, and gives the completion screenshot two
 * names: the one the capture service takes and the full path the share sheet reads. Both name
 * functions must go on pointing at one file per platform, and both return empty elsewhere.
 */
#include "sharing/ShareText.h"

#include "platform/Services.h"

namespace tr {

namespace {
const char* const kTags = "！ #もりのタンブル #Tamble #TambleReversi";
}

std::string resultShareMessage(int stage, int player, int opponent, int openCnt) {
    std::string outcome = player > opponent ? "勝ったよ！" : player < opponent ? "負けちゃった…" : "引き分け。";
    // Exactly 64 opened squares reads as complete; 50 gives 64 - 50 = 14 still to go.
    std::string rest = openCnt == 64 ? std::string("ステージコンプリート")
                                     : "コンプリートまであと" + std::to_string(64 - openCnt) + "枚";
    return "タンブルのリバーシで遊んだよ！【ステージ" + std::to_string(stage + 1) + "】白" + std::to_string(player) +
           " 黒" + std::to_string(opponent) + "で" + outcome + rest + kTags;
}

std::string compShareMessage(int stage) {
    return "タンブルのリバーシ【ステージ" + std::to_string(stage + 1) + "】コンプリート！ #もりのタンブル #Tamble #TambleReversi";
}

std::string compShotCaptureName(const DeviceInfo& d) {
    switch (d.platform) {
        case Platform::Android: return "screenshotC.png";
        case Platform::IPhone: return "../Library/Caches/screenshotC.png";
        default: return "";
    }
}

std::string compShotPath(const DeviceInfo& d) {
    switch (d.platform) {
        case Platform::Android: return d.dataDir + "/screenshotC.png";
        case Platform::IPhone: return d.cacheDir + "/screenshotC.png";
        default: return "";
    }
}

}  // namespace tr
