// The result share, started by the result screen's "ShareBtn".
#include "common/DataMng.h"
#include "game/GmMng.h"
#include "platform/Prefs.h"
#include "platform/Routine.h"
#include "platform/Services.h"
#include "progress/ResultMenu.h"
#include "screens/CmnMng.h"
#include "sharing/ShareText.h"

namespace tr {

Routine ResultMenu::ShareCtr() {
    const int stage = GmMng::stgNo;
    // The stored count already holds this game's squares: the merge ran when the screen opened.
    const int openCnt = DataMng::OpenCnt(stage);
    const std::string message = resultShareMessage(stage, GmMng::score[0], GmMng::score[1], openCnt);
    // Where the end of the game put its screenshot.
    waiting_.push_back({message, GmMng::resultShotPath()});
    co_await seconds(0.5);
    if (waiting_.empty()) co_return;
    Share share = std::move(waiting_.front());
    waiting_.pop_front();
    handOver(share);
}

void ResultMenu::OnDisable() {
    while (!waiting_.empty()) {
        Share share = std::move(waiting_.front());
        waiting_.pop_front();
        handOver(share);
    }
}

void ResultMenu::handOver(const Share& share) {
    services().share->share(share.message, services().config.shareLink, share.image);
    CmnMng::processFlag = false;
}

}  // namespace tr
