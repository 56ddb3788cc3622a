// HTTP through the browser's fetch, with the desktop client's time-out and error texts
// ("Couldn't connect to server", "Timeout was reached", the status line of an error
// answer), so that the start-up checks read the same on both.
#pragma once

#include <map>
#include <memory>

#include "platform/Http.h"

namespace tr {

class WebHttpClient : public HttpClient {
public:
    WebHttpClient();
    ~WebHttpClient() override;
    std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds) override;
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields& fields,
                                          double timeoutSeconds) override;
    void poll() override;
    size_t pending() const override { return running_.size(); }

    // The host's answer to request `id` (kept until the next poll, which completes it).
    static void answered(int id, long status, std::string body, std::string error);

private:
    std::shared_ptr<HttpRequest> start(const std::string& method, const std::string& url, const std::string& body,
                                       double timeoutSeconds);
    struct Answer {
        long status;
        std::string body, error;
    };
    std::map<int, std::shared_ptr<HttpRequest>> running_;
    std::map<int, Answer> answers_;
    int nextId_ = 1;
};

}  // namespace tr
