/*
 * Turns store rows into the JSON text the app reads, and page fragments into whole HTML documents.
 * The JSON builders share dumpForModule, which serializes and then shields the word the app takes
 * for a failure; the HTML builders do not pass through it. Nothing here keeps state or touches the
 * database, so the functions depend only on their arguments.
 */
#include "Replies.h"

#include <nlohmann/json.hpp>

#include "TextRules.h"

namespace halvern {

namespace {
using Json = nlohmann::ordered_json;

// Writes compact JSON with non-ASCII text left as UTF-8. Shielding must follow the dump: done
// earlier, its backslash would itself be escaped and show up in the text.
std::string dumpForModule(const Json& j) {
    // Stored text is checked on the way in; replace rather than throw should
    // a bad byte ever reach the database by another route.
    return shieldErrorWord(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The switches go out as JSON strings, not as JSON booleans.
const char* flag(bool on) { return on ? "true" : "false"; }
}  // namespace

std::string shieldErrorWord(std::string json) {
    static const std::string word = "Error";
    static const std::string shielded = "\\u0045rror";
    size_t pos = 0;
    while ((pos = json.find(word, pos)) != std::string::npos) {
        json.replace(pos, word.size(), shielded);
        pos += shielded.size();
    }
    return json;
}

// Keys keep the order written here because Json is the ordered variant. No devices gives "[]",
// unlike newsReply.
std::string commonInfoReply(const std::vector<DeviceEntry>& devices) {
    Json list = Json::array();
    for (const auto& d : devices) list.push_back({{"Kind", d.kind}, {"Data", d.data}});
    return dumpForModule(list);
}

std::string propertyReply(bool makerMaintenance, const std::optional<AppRow>& app) {
    Json list = Json::array();
    list.push_back({{"Bundle", "All"}, {"Maintenance", flag(makerMaintenance)}});
    if (app) {
        list.push_back({{"Bundle", app->bundle},
                        {"AndroidID", app->androidId},
                        {"AndroidVer", app->androidVer},
                        {"iOSID", app->iosId},
                        {"iOSVer", app->iosVer},
                        {"ReviewVer", app->reviewVer},
                        {"Maintenance", flag(app->maintenance)}});
    }
    return dumpForModule(list);
}

// Keeps the order of its input and does no filtering by app or platform; the caller passes the
// notices that apply.
std::string newsReply(const std::vector<Notice>& notices) {
    if (notices.empty()) return "null";
    Json list = Json::array();
    for (const auto& n : notices) {
        Json item = {{"DiscriptJP", n.textJa}, {"DiscriptEN", n.textEn}};
        // The key is present even without a link, with null as its value.
        item["LinkURL"] = n.link ? Json(*n.link) : Json(nullptr);
        list.push_back(std::move(item));
    }
    return dumpForModule(list);
}

namespace {
const char* kStyle = R"CSS(
body { margin: 0; font-family: "Hiragino Sans", "Noto Sans CJK JP", "Noto Sans JP", sans-serif;
       line-height: 1.7; color: #2b2b2b; background: #faf8f2; }
main { max-width: 40em; margin: 0 auto; padding: 1em 1.25em 3em; }
h1 { font-size: 1.4em; border-bottom: 3px solid #3c8d5a; padding-bottom: .3em; }
h2 { font-size: 1.1em; margin-top: 1.6em; color: #2f6e46; }
dt { font-weight: bold; margin-top: 1em; }
dd { margin-left: 1em; }
a { color: #2f6e46; }
.date { margin-top: 2em; color: #777; font-size: .9em; }
)CSS";
}  // namespace

// The title is plain text and gets escaped, while bodyHtml goes in verbatim because it is markup.
// Any lang other than "ja" is declared as "en".
std::string pageDocument(const std::string& lang, const std::string& title, const std::string& bodyHtml) {
    std::string doc;
    doc += "<!DOCTYPE html>\n<html lang=\"";
    doc += lang == "ja" ? "ja" : "en";
    doc += "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    doc += htmlEscape(title);
    doc += "</title>\n<style>";
    doc += kStyle;
    doc += "</style>\n</head>\n<body>\n<main>\n";
    doc += bodyHtml;
    doc += "\n</main>\n</body>\n</html>\n";
    return doc;
}

// Carries both languages in one body, so it needs no language argument; the document itself is
// declared Japanese.
std::string notFoundDocument() {
    return pageDocument("ja", "Not Found",
                        "<h1>ページが見つかりません / Page not found</h1>\n"
                        "<p>お探しのページは見つかりませんでした。</p>\n"
                        "<p>The page you are looking for does not exist.</p>");
}

}  // namespace halvern
