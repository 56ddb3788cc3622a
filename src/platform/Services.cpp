#include "platform/Services.h"

#include "platform/Prefs.h"
#include "platform/Recorders.h"

namespace tr {
namespace {

Services* installed = nullptr;

// What services() gives when nothing was installed: headless recorders, a memory-only
// preference store and no network, so that code run outside a set-up app never crashes.
struct DefaultServices {
    PrefStore prefs;
    OfflineHttpClient http;
    RecordingUrlOpener opener;
    RecordingShareSheet share;
    RecordingAnalytics analytics;
    ScriptedTrackingAndReview tracking;
    RecordingWebViewFactory webViews;
    Services services;

    DefaultServices() {
        services.prefs = &prefs;
        services.http = &http;
        services.opener = &opener;
        services.share = &share;
        services.analytics = &analytics;
        services.tracking = &tracking;
        services.webViews = &webViews;
    }
};

}  // namespace

Services& services() {
    if (installed) return *installed;
    static DefaultServices defaults;
    return defaults.services;
}

void setServices(Services* s) { installed = s; }

}  // namespace tr
