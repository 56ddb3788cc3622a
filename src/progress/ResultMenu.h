// The result screen's buttons, each acting by its object's name.
#pragma once

#include <deque>
#include <string>

#include "platform/Component.h"
#include "platform/Routine.h"

namespace tr {

class ResultMenu : public Component {
public:
    ObjRef InstGmObj;  // the result screen's root

    void OnTap() override;
    // A share still waiting when the screen goes is handed over at once: the player asked
    // for it, and the screenshot it carries was taken when the game ended.
    void OnDisable() override;
    // The result share: message and screenshot of the game just ended. Defined with the
    // other sharing code, in sharing/ResultShare.cpp.
    Routine ShareCtr();

private:
    struct Share {
        std::string message, image;
    };
    void handOver(const Share& share);
    // Shares started and not yet handed over, oldest first (each waits the same time).
    std::deque<Share> waiting_;
};

}  // namespace tr
