/*
 * Hands requests to the host under increasing ids and keeps them in running_ until poll() finishes
 * them. The host's answer is only stored in answers_, so a request completes inside poll().
 */
#include "platform/web/WebHttp.h"

#include "platform/web/WebImports.h"

namespace tr {
namespace {
// Where the static answered() delivers: the client constructed last.
WebHttpClient* current = nullptr;
}

WebHttpClient::WebHttpClient() { current = this; }
WebHttpClient::~WebHttpClient() {
    if (current == this) current = nullptr;
}

std::shared_ptr<HttpRequest> WebHttpClient::get(const std::string& url, double timeoutSeconds) {
    return start("GET", url, "", timeoutSeconds);
}

std::shared_ptr<HttpRequest> WebHttpClient::postForm(const std::string& url, const FormFields& fields,
                                                     double timeoutSeconds) {
    return start("POST", url, encodeForm(fields), timeoutSeconds);
}

std::shared_ptr<HttpRequest> WebHttpClient::start(const std::string& method, const std::string& url,
                                                  const std::string& body, double timeoutSeconds) {
    auto r = std::make_shared<HttpRequest>(method, url);
    int id = nextId_++;
    running_[id] = r;
    // The host takes milliseconds: 2.5 seconds goes as 2500, zero or less as 0.
    tr_http_start(id, method.data(), method.size(), url.data(), url.size(), body.data(), body.size(),
                  timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0);
    return r;
}

void WebHttpClient::answered(int id, long status, std::string body, std::string error) {
    // An answer for an id no longer running is dropped.
    if (!current || !current->running_.count(id)) return;
    current->answers_[id] = Answer{status, std::move(body), std::move(error)};
}

void WebHttpClient::poll() {
    // Completions wait for the frame boundary, as curl's do on the desktop.
    auto answers = std::move(answers_);
    // A moved-from map's content is unspecified, so it is emptied explicitly.
    answers_.clear();
    for (auto& [id, a] : answers) {
        auto it = running_.find(id);
        if (it == running_.end()) continue;
        auto r = it->second;
        // Removed before finish(), so pending() no longer counts it there; r keeps the request
        // alive.
        running_.erase(it);
        r->finish(a.status, std::move(a.body), std::move(a.error));
    }
}

}  // namespace tr
