// The app shell: device identifier, analytics start-up event, sound default, back key,
// clean-up at quit. Its object's collider keeps taps off the start menu while the title
// fades; the title turns it off.
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/Services.h"

namespace tr {

class CmnMng : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in CmnMng.cpp.
    static CompRef<CmnMng> mng;
    static std::string UUID;
    // Busy while the web page viewer opens or closes, or a result share runs.
    static bool processFlag;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnApplicationQuit() override;

    // Makes, stores and reports a new identifier.
    void makeUUIDmock();
    // Sends the start-up event: one visit with one screen view.
    void Analytics();

    // "タンブルリバーシ_" + platform word + "_" + version.
    static std::string analyticsAppName(Platform platform, const std::string& version);
};

}  // namespace tr
