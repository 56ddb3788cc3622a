#include "platform/sdl/HtmlFetch.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Http.h"
#include "platform/Services.h"

namespace tr {
namespace {

// Scheme and host of an absolute address ("https://a.b"), "" for a relative one.
std::string originOf(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    auto slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

// Pages larger than this are not shown (the error says so).
constexpr size_t kMaxPageBytes = 1u << 20;
// Deeper nesting is not laid out (layout recurses once a level), nor more elements.
constexpr int kMaxDepth = 200;
constexpr size_t kMaxElements = 30000;
constexpr int kMaxRoughDepth = 1000;

// An upper bound of how deep the page's tags nest, in one pass. The HTML parser takes time
// that grows with the square of the nesting, so a hostile page is refused before it.
int roughDepth(const std::string& html) {
    static const char* const unnested[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                                           "meta", "source", "track", "wbr", "p", "li", "dt", "dd", "option",
                                           "tr", "td", "th", "thead", "tbody", "tfoot", "colgroup", "rp", "rt",
                                           "optgroup", "param", "keygen"};
    int depth = 0, deepest = 0;
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        const bool end = html[i + 1] == '/';
        size_t j = i + (end ? 2 : 1);
        std::string name;
        while (j < html.size() && std::isalnum(static_cast<unsigned char>(html[j])) && name.size() < 16)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[j++])));
        if (name.empty()) continue;
        const size_t close = html.find('>', j);
        const bool selfClosed = close != std::string::npos && close > 0 && html[close - 1] == '/';
        if (selfClosed || std::find(std::begin(unnested), std::end(unnested), name) != std::end(unnested)) continue;
        depth = end ? std::max(0, depth - 1) : depth + 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// How deep the elements nest and how many there are, as the HTML parser builds them
// (unclosed paragraphs and list items do not nest).
void measureTree(const std::string& html, int& depth, size_t& elements) {
    depth = 0, elements = 0;
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!out) return;
    std::vector<std::pair<const GumboNode*, int>> stack{{out->root, 1}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        ++elements;
        depth = std::max(depth, d);
        const GumboVector& kids = node->v.element.children;
        for (unsigned k = 0; k < kids.length; ++k) stack.emplace_back(static_cast<const GumboNode*>(kids.data[k]), d + 1);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, out);
}

}  // namespace

std::string resolveLink(const std::string& base, const std::string& href) {
    if (href.empty() || href[0] == '#') return "";
    // Anything with a scheme ("https:", "mailto:", "javascript:") stays as it is.
    const size_t colon = href.find(':');
    if (colon != std::string::npos && colon > 0 && href.find_first_of("/?#") > colon &&
        std::all_of(href.begin(), href.begin() + static_cast<long>(colon),
                    [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.'; }))
        return href;
    if (href.rfind("//", 0) == 0) {
        auto colon = base.find(':');
        return colon == std::string::npos ? href : base.substr(0, colon + 1) + href;
    }
    if (href[0] == '/') return originOf(base) + href;
    std::string folder = base.substr(0, base.find_first_of("?#"));
    auto slash = folder.rfind('/');
    if (slash == std::string::npos || slash < originOf(base).size()) folder = originOf(base) + "/";
    else folder = folder.substr(0, slash + 1);
    return folder + href;
}

bool isWebAddress(const std::string& a) {
    auto startsWith = [&a](std::string_view prefix) {
        return a.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), a.begin(), [](char p, char c) {
                   return p == std::tolower(static_cast<unsigned char>(c));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

std::string pageRefusal(const std::string& html) {
    if (html.size() > kMaxPageBytes) return "page too large";
    int depth = roughDepth(html);
    size_t elements = 0;
    if (depth <= kMaxRoughDepth) measureTree(html, depth, elements);
    if (depth > kMaxDepth || elements > kMaxElements) return "page too complex";
    return "";
}

bool HtmlPageFetch::start(const std::string& address) {
    request_ = services().http->get(address, 60);
    return request_ != nullptr;
}

std::optional<HtmlPageFetch::Outcome> HtmlPageFetch::poll() {
    if (!request_ || !request_->isDone()) return std::nullopt;
    auto r = std::move(request_);
    Outcome out;
    if (!r->ok()) {
        out.error = r->error();
    } else if (std::string why = pageRefusal(r->text()); !why.empty()) {
        out.error = why;
    } else {
        out.ok = true;
        out.html = r->text();
    }
    return out;
}

void HtmlPageFetch::cancel() { request_.reset(); }

}  // namespace tr
