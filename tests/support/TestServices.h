// The headless services a test world runs on, installed as the game's services for as
// long as the object lives: a preference store, silent audio and the recorders, with the
// data and cache folders in a private temporary folder.
#pragma once

#include <memory>
#include <string>

#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"
#include "platform/Services.h"
#include "support/TempDir.h"

namespace tr::test {

struct TestServices {
    enum class Store { InMemory, OnDisk };

    explicit TestServices(Store store = Store::OnDisk, const std::string& prefix = "tr-test-");
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    // A store read back from disk, as the next app start sees it.
    void reopenPrefs();

    TempDir dir;
    std::unique_ptr<PrefStore> prefs;
    SilentAudio audio;
    RecordingScreenshooter shots;
    RecordingUrlOpener opener;
    RecordingShareSheet share;
    RecordingAnalytics analytics;
    ScriptedTrackingAndReview tracking;
    RecordingWebViewFactory webViews;
    Services svc;
};

// Puts every class-wide value of the game's components back to where a fresh start has it:
// the first values their declarations give them (common/ClassStatics.h).
void resetGameStatics();

}  // namespace tr::test
