// The HTTP client on libcurl's multi interface: transfers move on only inside poll(),
// which never waits, so a frame is never held up by the network; wait() sleeps on the
// transfers' sockets (curl_multi_poll) so an idle loop wakes the moment an answer lands.
#pragma once

#include <map>
#include <memory>

#include "platform/Http.h"

namespace tr {

// Process-wide libcurl set-up; safe to call any number of times.
void curlGlobalInit();

class CurlHttpClient : public HttpClient {
public:
    static constexpr size_t kDefaultMaxBody = 4u << 20;

    explicit CurlHttpClient(size_t maxBodyBytes = kDefaultMaxBody);
    // Requests still under way end as failed ("request cancelled").
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds) override;
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                          double timeoutSeconds) override;
    void poll() override;
    void wait(double seconds) override;
    size_t pending() const override { return transfers_.size(); }

private:
    struct Transfer;
    std::shared_ptr<HttpRequest> start(std::unique_ptr<Transfer> t, double timeoutSeconds);
    void complete(void* easy, int curlCode);

    void* multi_ = nullptr;
    size_t maxBody_;
    std::map<void*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace tr
