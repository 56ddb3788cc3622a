/*
 * Turns service calls into list entries and parks work that would finish later until it is asked
 * for. deliverPending() and poll() drain their queues the same way: the queue is moved out first
 * and then run, so requests made meanwhile wait for the next drain. Web views write into their
 * factory's list through a weak handle, so a view and its factory can be destroyed in either
 * order.
 */
#include "platform/Recorders.h"

#include "platform/Log.h"
#include "platform/Notice.h"
#include "platform/Services.h"
#include "platform/World.h"

namespace tr {

void RecordingUrlOpener::open(const std::string& address) {
    appendBounded(opened, address);
    logLine("open: " + address);
}

void RecordingShareSheet::share(const std::string& message, const std::string& link, const std::string& imagePath) {
    appendBounded(shared, Item{message, link, imagePath});
    logLine("share: " + message + " | " + link + " | " + imagePath);
}

// The newline goes only between two non-empty parts: "Hi" and "L" give two lines, while an empty
// part leaves just the other one.
std::string RecordingShareSheet::clipboardText(const std::string& message, const std::string& link) {
    if (link.empty()) return message;
    if (message.empty()) return link;
    return message + "\n" + link;
}

std::string RecordingShareSheet::noticeText(const std::string& language) {
    // rfind() from position 0 can match only at the start, so this is a prefix test: "ja" and
    // "ja-JP" pass, "en-JP" does not.
    if (language.rfind("ja", 0) == 0) return "文章とリンクをクリップボードにコピーしました";
    return "The message and link are copied to the clipboard";
}

void RecordingShareSheet::showCopiedNotice() {
    if (World* w = World::current()) showNotice(*w, noticeText(services().device.language));
}

void RecordingAnalytics::startVisit(const std::string& appName, const std::string& version) {
    appendBounded(events, "start " + appName + " " + version);
}
void RecordingAnalytics::screenView(const std::string& screen) { appendBounded(events, "view " + screen); }
void RecordingAnalytics::endVisit() { appendBounded(events, std::string("end")); }

void ScriptedTrackingAndReview::deliver(std::function<void()> f) {
    if (deferCallbacks) queued_.push_back(std::move(f));
    else f();
}

void ScriptedTrackingAndReview::requestTracking(std::function<void(int)> done) {
    ++trackingRequests;
    // Copied now, so a deferred callback reports the status at the time of the request even if it
    // changes before deliverPending().
    int s = status;
    deliver([done = std::move(done), s] {
        if (done) done(s);
    });
}

void ScriptedTrackingAndReview::requestReview(std::function<void(bool, std::string)> done) {
    ++reviewRequests;
    std::pair<bool, std::string> outcome{false, "review not available"};
    // A scripted outcome is used up when the request is made, not when its callback runs, so each
    // deferred request keeps its own.
    if (!reviewOutcomes.empty()) {
        outcome = std::move(reviewOutcomes.front());
        reviewOutcomes.pop_front();
    }
    deliver([done = std::move(done), outcome = std::move(outcome)] {
        if (done) done(outcome.first, outcome.second);
    });
}

int ScriptedTrackingAndReview::deliverPending() {
    // A callback may request again; what it queues waits for the next delivery.
    auto batch = std::move(queued_);
    // A moved-from deque is valid but its content is unspecified, so it is cleared before
    // callbacks can add to it.
    queued_.clear();
    for (auto& f : batch) f();
    return static_cast<int>(batch.size());
}

class RecordingWebView : public WebView {
public:
    explicit RecordingWebView(std::weak_ptr<RecordingWebViewFactory*> factory) : factory_(std::move(factory)) {
        record("create");
    }
    ~RecordingWebView() override { record("destroy"); }
    void setFrame(int x, int y, int w, int h) override {
        record("frame " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
    }
    void load(const std::string& address) override { record("load " + address); }
    void show(bool) override { record("show"); }
    void hide() override { record("hide"); }

private:
    void record(std::string call) {
        // Once the factory is gone lock() gives null and the call is dropped, the final "destroy"
        // included.
        if (auto f = factory_.lock()) appendBounded((*f)->calls, std::move(call));
    }
    std::weak_ptr<RecordingWebViewFactory*> factory_;
};

// self_ owns a small heap cell that holds this. Releasing it along with the factory is what makes
// the views' weak pointers expire.
RecordingWebViewFactory::RecordingWebViewFactory() : self_(std::make_shared<RecordingWebViewFactory*>(this)) {}
RecordingWebViewFactory::~RecordingWebViewFactory() = default;

std::unique_ptr<WebView> RecordingWebViewFactory::create() { return std::make_unique<RecordingWebView>(self_); }

// The caller and waiting_ share the request, so it stays alive until poll() finishes it even if
// the caller lets go.
std::shared_ptr<HttpRequest> OfflineHttpClient::get(const std::string& url, double) {
    auto r = std::make_shared<HttpRequest>("GET", url);
    waiting_.push_back(r);
    return r;
}

std::shared_ptr<HttpRequest> OfflineHttpClient::postForm(const std::string& url, const FormFields&, double) {
    auto r = std::make_shared<HttpRequest>("POST", url);
    waiting_.push_back(r);
    return r;
}

std::shared_ptr<HttpRequest> UnreachableHttpClient::get(const std::string& url, double) {
    auto r = std::make_shared<HttpRequest>("GET", url);
    r->finish(0, "", "No HTTP client");
    return r;
}

std::shared_ptr<HttpRequest> UnreachableHttpClient::postForm(const std::string& url, const FormFields&, double) {
    auto r = std::make_shared<HttpRequest>("POST", url);
    r->finish(0, "", "No HTTP client");
    return r;
}

void OfflineHttpClient::poll() {
    auto batch = std::move(waiting_);
    waiting_.clear();
    for (auto& r : batch) r->finish(0, "", "Couldn't connect to server");
}

}  // namespace tr
