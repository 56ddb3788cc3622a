// The result share, started by the result screen's "ShareBtn".
#include "game/GmMng.h"
#include "platform/Prefs.h"
#include "progress/ResultMenu.h"
#include "screens/CmnMng.h"
#include "sharing/ShareText.h"

namespace tr {

Routine ResultMenu::ShareCtr() {
    const int stage = GmMng::stgNo;
    // The stored count already holds this game's squares: the merge ran when the screen opened.
    const int openCnt = services().prefs->getInt("recOpenCnt" + std::to_string(stage));
    const std::string message = resultShareMessage(stage, GmMng::score[0], GmMng::score[1], openCnt);
    // Where the end of the game put its screenshot.
    const std::string image = GmMng::resultShotPath();
    co_await seconds(0.5);
    if (services().share) services().share->share(message, services().config.shareLink, image);
    CmnMng::processFlag = false;
}

}  // namespace tr
