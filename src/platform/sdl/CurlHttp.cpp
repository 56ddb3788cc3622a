#include "platform/sdl/CurlHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tr {

namespace {
// A reply's head is a few hundred bytes; one past this is no reply of a service of ours, and
// libcurl's own limit would call it "Out of memory".
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr const char* kHeadersTooLarge = "reply headers too large";

// A connection to this machine costs a fraction of a millisecond to make again; kept open, it
// keeps the service at the other end (the game's built-in one) waking for its idle time-out.
bool onThisMachine(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool local = false;
    char* host = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string h = host;
        local = h == "localhost" || h.rfind("127.", 0) == 0 || h == "[::1]";
        curl_free(host);
    }
    curl_url_cleanup(u);
    return local;
}
}  // namespace

void curlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHttpClient::Transfer {
    std::shared_ptr<HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string statusLine;
    std::string postBody;
    size_t maxBody = 0;
    bool tooLarge = false;
    size_t headerBytes = 0;
    bool headersTooLarge = false;

    // The easy handle goes first because it still refers to the header list.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    // Gathers body chunks up to maxBody bytes. A body of exactly the limit passes; one byte more
    // drops the whole chunk and sets tooLarge, which complete() needs to tell this case from other
    // write errors.
    static size_t onBody(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        if (t->body.size() + len > t->maxBody) {
            t->tooLarge = true;
            return 0;  // makes curl stop the transfer with a write error
        }
        t->body.append(data, len);
        return len;
    }

    static size_t onHeader(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        t->headerBytes += len;
        if (t->headerBytes > kMaxHeaderBytes) {
            t->headersTooLarge = true;
            return 0;  // makes curl stop the transfer
        }
        std::string_view line(data, len);
        // Each answer (also an interim 100 Continue) starts with its status line; the
        // last one belongs to the final answer.
        if (line.substr(0, 5) == "HTTP/") {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            t->statusLine.assign(line);
            t->body.clear();
        }
        return len;
    }
};

CurlHttpClient::CurlHttpClient(size_t maxBodyBytes) : maxBody_(maxBodyBytes) {
    curlGlobalInit();
    multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
    // Every easy handle must leave the multi handle before it is cleaned up, and the multi handle
    // goes last: detach, finish, free the transfers, then curl_multi_cleanup.
    auto transfers = std::move(transfers_);
    for (auto& [easy, t] : transfers) {
        if (multi_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
        t->request->finish(0, "", "request cancelled");
    }
    transfers.clear();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpRequest> CurlHttpClient::get(const std::string& url, double timeoutSeconds) {
    auto t = std::make_unique<Transfer>();
    t->request = std::make_shared<HttpRequest>("GET", url);
    return start(std::move(t), timeoutSeconds);
}

std::shared_ptr<HttpRequest> CurlHttpClient::postForm(const std::string& url, const FormFields& fields,
                                                      double timeoutSeconds) {
    auto t = std::make_unique<Transfer>();
    t->request = std::make_shared<HttpRequest>("POST", url);
    t->postBody = encodeForm(fields);
    return start(std::move(t), timeoutSeconds);
}

std::shared_ptr<HttpRequest> CurlHttpClient::start(std::unique_ptr<Transfer> t, double timeoutSeconds) {
    auto request = t->request;
    t->maxBody = maxBody_;
    t->easy = curl_easy_init();
    if (!multi_ || !t->easy) {
        request->finish(0, "", "Failed initialization");
        return request;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request->url().c_str());
    // Only the web: no file://, no other protocol through an address from outside.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A moved service must not lock every player out: a few redirects are followed, to web
    // addresses only, and a form stays a POST on 301 and 302 as it does on 307 and 308.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "tamble-reversi");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (onThisMachine(request->url())) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (std::isfinite(timeoutSeconds) && timeoutSeconds > 0) {
        double ms = std::ceil(timeoutSeconds * 1000.0);
        long capped = ms > 2.0e9 ? 2000000000L : static_cast<long>(ms);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, capped);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (request->method() == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.c_str());
        t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
        // No 100-continue round trip for larger forms.
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        request->finish(0, "", "Failed initialization");
        return request;
    }
    transfers_[e] = std::move(t);
    return request;
}

void CurlHttpClient::poll() {
    if (!multi_ || transfers_.empty()) return;
    auto* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    // One perform can end several transfers, so the queue is drained. The message's fields are
    // passed by value, because removing the handle in complete() invalidates the message.
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg == CURLMSG_DONE) complete(msg->easy_handle, msg->data.result);
    }
}

void CurlHttpClient::wait(double seconds) {
    if (multi_ && !transfers_.empty() && seconds > 0) {
        // Sleeps between 1 ms and 1000 s: 0.0004 s would truncate to 0 and return at once, so it
        // is raised to 1.
        int ms = static_cast<int>(std::min(seconds * 1000.0, 1.0e6));
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, std::max(ms, 1), nullptr);
    }
    poll();
}

void CurlHttpClient::complete(void* easy, int curlCode) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);

    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    auto code = static_cast<CURLcode>(curlCode);
    std::string error;
    if (t->tooLarge) {
        error = "response too large";
        t->body.clear();
    } else if (t->headersTooLarge || code == CURLE_OUT_OF_MEMORY) {
        // A single header line past libcurl's own limit stops it before we see the line, and
        // it says "Out of memory" for that, which would send whoever reads the log astray.
        error = kHeadersTooLarge;
        t->body.clear();
    } else if (code != CURLE_OK) {
        error = curl_easy_strerror(code);
    } else if (status < 200 || status > 299) {
        error = t->statusLine.empty() ? "HTTP status " + std::to_string(status) : t->statusLine;
    }
    t->request->finish(status, std::move(t->body), std::move(error));
}

}  // namespace tr
