#include "platform/Services.h"

#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "platform/Recorders.h"

namespace tr {
namespace {

Services* installed = nullptr;

// What stands in for a service nobody installed, so that code run outside a set-up app
// never finds one missing. One set for the process: its recorders keep only their latest
// entries.
struct Defaults {
    PrefStore prefs;
    UnreachableHttpClient http;
    SilentAudio audio;
    RecordingScreenshooter screenshots;
    RecordingUrlOpener opener;
    RecordingShareSheet share;
    RecordingAnalytics analytics;
    ScriptedTrackingAndReview tracking;
    RecordingWebViewFactory webViews;

    void fill(Services& s) {
        if (!s.prefs) s.prefs = &prefs;
        if (!s.http) s.http = &http;
        if (!s.audio) s.audio = &audio;
        if (!s.screenshots) s.screenshots = &screenshots;
        if (!s.opener) s.opener = &opener;
        if (!s.share) s.share = &share;
        if (!s.analytics) s.analytics = &analytics;
        if (!s.tracking) s.tracking = &tracking;
        if (!s.webViews) s.webViews = &webViews;
    }
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

Services& builtIn() {
    static Services s = [] {
        Services b;
        defaults().fill(b);
        return b;
    }();
    return s;
}

}  // namespace

Services& services() { return installed ? *installed : builtIn(); }

void setServices(Services* s) {
    if (s) defaults().fill(*s);
    installed = s;
}

}  // namespace tr
