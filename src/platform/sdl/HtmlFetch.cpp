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

// Styles a help page needs fit in a few KB; litehtml matches every rule against every
// element and walks a selector's parts back up the tree, so styles past these bounds cost
// seconds and gigabytes, and a page of them showed as an empty panel.
constexpr size_t kMaxStyleBytes = 256 * 1024;
constexpr size_t kMaxStyleRules = 2000;
constexpr size_t kMaxSelectorParts = 32;
constexpr int kMaxStyleNesting = 16;

// What the HTML parser builds: how deep the elements nest, how many there are (unclosed
// paragraphs and list items do not nest), and the text of the page's styles (its style
// elements and style attributes).
void measureTree(const std::string& html, int& depth, size_t& elements, std::string& styles) {
    depth = 0, elements = 0;
    styles.clear();
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!out) return;
    std::vector<std::pair<const GumboNode*, int>> stack{{out->root, 1}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        ++elements;
        depth = std::max(depth, d);
        if (const GumboAttribute* style = gumbo_get_attribute(&node->v.element.attributes, "style"))
            styles.append(style->value).append(";");
        const GumboVector& kids = node->v.element.children;
        for (unsigned k = 0; k < kids.length; ++k) {
            const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
            if (node->v.element.tag == GUMBO_TAG_STYLE && kid->type == GUMBO_NODE_TEXT)
                styles.append(kid->v.text.text).append("\n");
            stack.emplace_back(kid, d + 1);
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, out);
}

// Whether styles stay within what is laid out quickly: size, rules, how deep blocks nest,
// and the parts of each selector (between spaces and combinators). Which text is a selector
// shows only at its end (a "{" rather than a ";" or a "}"), so parts are counted for the text
// since the last of these and checked there.
bool stylesWithinBounds(const std::string& css) {
    if (css.size() > kMaxStyleBytes) return false;
    size_t rules = 0, parts = 0, most = 0;
    int nesting = 0;
    bool inPart = false;
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        // A comment is no part of a selector. Quotes are not followed: an unclosed one would
        // hide from this count what the style parser still reads, and so would an unclosed
        // comment, after which the counting goes on.
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            if (size_t end = css.find("*/", i + 2); end != std::string::npos) {
                i = end + 1;
                inPart = false;
                continue;
            }
        }
        switch (c) {
        case '{':
            most = std::max(most, parts);
            if (most > kMaxSelectorParts || ++nesting > kMaxStyleNesting || ++rules > kMaxStyleRules) return false;
            parts = most = 0, inPart = false;
            break;
        case '}':
            nesting = std::max(0, nesting - 1);
            parts = most = 0, inPart = false;
            break;
        case ';':
            parts = most = 0, inPart = false;
            break;
        case ',':
            most = std::max(most, parts);
            parts = 0, inPart = false;
            break;
        case '>':
        case '+':
        case '~':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
            inPart = false;
            break;
        default:
            if (!inPart) ++parts;
            inPart = true;
        }
    }
    return true;
}

// A file of bytes, not text: a NUL or another control character no page has.
bool looksBinary(const std::string& html) {
    size_t control = 0;
    for (unsigned char c : html)
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f) ++control;
    return control > 0 && (html.find('\0') != std::string::npos || control * 100 > html.size());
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
    if (looksBinary(html)) return "not a web page";
    int depth = roughDepth(html);
    size_t elements = 0;
    std::string styles;
    if (depth <= kMaxRoughDepth) measureTree(html, depth, elements, styles);
    if (depth > kMaxDepth || elements > kMaxElements || !stylesWithinBounds(styles)) return "page too complex";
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
