// The completion share, started by the share button of the completed picture viewer.
#include "platform/Render.h"
#include "platform/Routine.h"
#include "platform/Screenshot.h"
#include "platform/Services.h"
#include "progress/CompMenu.h"
#include "progress/CompMng.h"
#include "sharing/ShareText.h"

namespace tr {

Routine CompMenu::ShareCtr() {
    CompMng::click = false;
    // The button stays out of its own picture.
    if (auto* img = getComponent<SpriteRenderer>()) img->enabled = false;
    const std::string message = compShareMessage(CompMng::No);
    const DeviceInfo& device = services().device;
    std::string image;
    if (std::string name = compShotCaptureName(device); !name.empty()) {
        services().screenshots->capture(name);
        image = compShotPath(device);
    }
    // Time for the capture file to be written.
    co_await seconds(0.5);
    services().share->share(message, services().config.shareLink, image);
    if (auto* img = getComponent<SpriteRenderer>()) img->enabled = true;
    CompMng::click = true;
}

}  // namespace tr
