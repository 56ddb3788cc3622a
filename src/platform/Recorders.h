// Headless backends of the platform services. They do nothing outside the process; they
// record the calls for tests and log what would have left the app. The desktop backends
// build on them, so each list keeps only its latest kRecordLimit entries.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Http.h"
#include "platform/Screenshot.h"
#include "platform/Services.h"

namespace tr {

inline constexpr size_t kRecordLimit = 1000;
// Appends to a recorder's list, dropping the oldest entries beyond kRecordLimit.
template <class T>
void appendBounded(std::vector<T>& list, T item) {
    if (list.size() >= kRecordLimit) list.erase(list.begin(), list.begin() + (list.size() - kRecordLimit + 1));
    list.push_back(std::move(item));
}

// Records and logs "open: ADDRESS".
class RecordingUrlOpener : public UrlOpener {
public:
    void open(const std::string& address) override;
    std::vector<std::string> opened;  // the addresses handed out, in order
};

// Records and logs "share: MESSAGE | LINK | IMAGE_PATH".
class RecordingShareSheet : public ShareSheet {
public:
    void share(const std::string& message, const std::string& link, const std::string& imagePath) override;
    std::vector<Item> shared;

    // Where there is no share sheet (the desktop, a browser without Web Share) the message
    // and link go to the clipboard, and a notice on the screen says so.
    // What lands on the clipboard.
    static std::string clipboardText(const std::string& message, const std::string& link);
    // The notice's text in the device's language.
    static std::string noticeText(const std::string& language);
    // Shows that notice over the current world, if there is one.
    static void showCopiedNotice();
};

// Records the name of every capture; writes nothing.
class RecordingScreenshooter : public Screenshooter {
public:
    bool capture(const std::string& path) override {
        appendBounded(taken, path);
        return true;
    }
    std::vector<std::string> taken;
};

// Records "start APP VERSION", "view SCREEN", "end".
class RecordingAnalytics : public Analytics {
public:
    void startVisit(const std::string& appName, const std::string& version) override;
    void screenView(const std::string& screen) override;
    void endVisit() override;
    std::vector<std::string> events;
};

// As on Android by default: tracking not supported (-1), every review request fails with
// "review not available". Tests script the outcomes.
class ScriptedTrackingAndReview : public TrackingAndReview {
public:
    int status = -1;  // what trackingStatus() and requestTracking report
    // Outcomes of the next review requests, first first; when empty, the default failure.
    std::deque<std::pair<bool, std::string>> reviewOutcomes;
    // When set, callbacks wait in a queue until deliverPending(); otherwise they run at once.
    bool deferCallbacks = false;

    int trackingRequests = 0;
    int reviewRequests = 0;

    int trackingStatus() override { return status; }
    void requestTracking(std::function<void(int)> done) override;
    void requestReview(std::function<void(bool, std::string)> done) override;
    // Runs the waiting callbacks in the order they were requested; returns how many ran.
    int deliverPending();

private:
    std::deque<std::function<void()>> queued_;
    void deliver(std::function<void()> f);
};

// Web views that only record: "create", "frame X Y W H", "load ADDRESS", "show", "hide",
// "destroy" go into the factory's `calls`.
class RecordingWebViewFactory : public WebViewFactory {
public:
    RecordingWebViewFactory();
    ~RecordingWebViewFactory() override;
    std::unique_ptr<WebView> create() override;
    std::vector<std::string> calls;  // "create", "frame X Y W H", "load ADDRESS", "show", "hide", "destroy"

private:
    friend class RecordingWebView;
    // Views may outlive the factory; they stop recording then.
    std::shared_ptr<RecordingWebViewFactory*> self_;
};

// An HTTP client without a network: every request fails on the next poll().
class OfflineHttpClient : public HttpClient {
public:
    std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds) override;
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                          double timeoutSeconds) override;
    void poll() override;
    size_t pending() const override { return waiting_.size(); }

private:
    std::vector<std::shared_ptr<HttpRequest>> waiting_;
};

// The HTTP client of a set-up that has none: every request comes back already failed.
class UnreachableHttpClient : public HttpClient {
public:
    std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds) override;
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                          double timeoutSeconds) override;
    void poll() override {}
    size_t pending() const override { return 0; }
};

}  // namespace tr
