// The desktop web view's page request and the addresses on a page: the page is fetched
// through the platform HTTP client, and a page too large or too deeply nested to lay out
// safely is refused with a reason instead of being shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tr {

class HttpRequest;

// A link's address against the page's: absolute stays, "/x" goes to the page's host,
// anything else to the page's folder; "" for a link within the page ("#x") or none.
std::string resolveLink(const std::string& base, const std::string& href);

// An http or https address (schemes are case-insensitive).
bool isWebAddress(const std::string& address);

// Why a page is not laid out ("page too large", "not a web page" for a file of bytes,
// "page too complex" for nesting, elements or styles past what lays out quickly), or ""
// when it may be.
std::string pageRefusal(const std::string& html);

// One page being fetched.
class HtmlPageFetch {
public:
    struct Outcome {
        bool ok = false;
        std::string html;   // ok: the page
        std::string error;  // not ok: what went wrong
    };

    // Starts the request; false when there is no network to ask.
    bool start(const std::string& address);
    // The answer once it is in (once only), checked by pageRefusal.
    std::optional<Outcome> poll();
    void cancel();
    bool pending() const { return request_ != nullptr; }

private:
    std::shared_ptr<HttpRequest> request_;
};

}  // namespace tr
