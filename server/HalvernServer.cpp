#include "HalvernServer.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <ostream>

#include "HalvernStore.h"
#include "Replies.h"
#include "TextRules.h"
#include "WebRoot.h"

namespace halvern {

namespace {
constexpr const char* kDataPath = "/appli/AppProperty/mysql_GetData.php";
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Error replies carry the word "Error": the app treats such a body as a failed request.
void fail(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content("Error: " + why, kText);
}

std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

bool startsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isFormBody(const httplib::Request& req) {
    // Clients that post a bare body without a type still mean a form.
    const std::string type = req.get_header_value("Content-Type");
    return type.empty() || startsWithNoCase(type, "application/x-www-form-urlencoded");
}

std::string langOf(const httplib::Request& req) {
    std::string lang = req.get_param_value("Lang");
    return (lang.size() == 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'j' &&
            std::tolower(static_cast<unsigned char>(lang[1])) == 'a')
               ? "ja"
               : "en";
}
}  // namespace

RequestLog::RequestLog(std::ostream& out)
    : sink_([&out](const std::string& line) {
          out << line << '\n';
          out.flush();
      }) {}

void RequestLog::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    sink_(line);
}

HalvernServer::HalvernServer(HalvernStore& store, RequestLog& log, ServerOptions options)
    : store_(store), log_(log), options_(std::move(options)), http_(std::make_unique<httplib::Server>()) {
    if (!options_.webRoot.empty()) webRoot_ = std::make_unique<WebRoot>(options_.webRoot);
    http_->set_payload_max_length(kMaxBodyBytes);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    routes();
}

HalvernServer::~HalvernServer() { stop(); }

int HalvernServer::bind(const std::string& host, int port, std::string* error) {
    if (!options_.webRoot.empty() && !webRoot_->ok()) {
        if (error) *error = "web root " + options_.webRoot + " is not a folder";
        return -1;
    }
    int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (bound < 0 && error) *error = "cannot listen on " + host + ":" + std::to_string(port);
    return bound;
}

bool HalvernServer::run() {
    started_ = true;
    bool ok = false;
    if (!stopRequested_) ok = http_->listen_after_bind();
    finished_ = true;
    return ok;
}

void HalvernServer::stop() {
    stopRequested_ = true;
    if (!started_) return;  // run() will see the request and not listen
    // httplib ignores a stop that comes before its accept loop is up, so wait
    // for the loop, then stop it exactly once.
    while (!finished_ && !http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished_) http_->stop();
    while (!finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HalvernServer::routes() {
    auto& http = *http_;

    http.Get("/appli/ipcheck_v2.php", [this](const httplib::Request&, httplib::Response& res) {
        // An empty answer is allowed on purpose: the app then falls back to its clock.
        res.set_content(store_.country(), kText);
    });

    http.Post(kDataPath, [this](const httplib::Request& req, httplib::Response& res) { handleMode(req, res); });
    http.Get(kDataPath, [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST");
        fail(res, 405, "use POST");
    });

    // Privacy pages, on the site base address: /appli/privacy/jp/ and /appli/privacy/en/.
    http.Get(R"(/appli/privacy/(jp|en)/?(index\.html)?)", [this](const httplib::Request& req, httplib::Response& res) {
        handlePage(kPrivacyFolder, kPrivacyPage, req.matches[1] == "jp" ? "ja" : "en", res);
    });

    // Help and other pages of an app's folder: /appli/<Path>/<page>.php?Lang=Ja|En.
    http.Get(R"(/appli/([A-Za-z0-9_-]{1,64})/([A-Za-z0-9_-]{1,64})\.php)",
             [this](const httplib::Request& req, httplib::Response& res) {
                 handlePage(req.matches[1], req.matches[2], langOf(req), res);
             });

    if (webRoot_) {
        // Relative addresses inside the game need the folder's trailing slash.
        http.Get("/play", [](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/play/");
        });
        http.Get(R"(/play/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // This HTTP library gzips text replies itself; leave those to it.
            const std::string type = WebRoot::contentTypeFor(req.matches[1].str());
            const bool libraryCompresses = type.rfind("text/", 0) == 0 || type.find("json") != std::string::npos ||
                                           type.find("xml") != std::string::npos;
            StaticReply r = webRoot_->serve({req.method, req.matches[1],
                                             libraryCompresses ? "" : req.get_header_value("Accept-Encoding"),
                                             req.get_header_value("If-None-Match")});
            res.status = r.status;
            for (const auto& [name, value] : r.headers) res.set_header(name, value);
            if (r.status != 304) res.set_content(std::move(r.body), r.contentType.c_str());
        });
    }

    http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;  // a handler already explained itself
        if (res.status == 404 && req.method == "GET") {
            res.set_content(notFoundDocument(), kHtml);
        } else if (res.status == 413) {
            res.set_content("Error: request body too large", kText);
        } else {
            res.set_content(res.status == 404 ? "Error: not found" : "Error: bad request", kText);
        }
    });

    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        // Details stay out of the reply; the log line shows the status.
        fail(res, 500, "internal server error");
    });

    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        std::string mode = "-";
        if (req.method == "POST" && req.path == kDataPath && req.body.size() <= kMaxBodyBytes && isFormBody(req)) {
            auto fields = parseForm(req.body);
            if (auto it = fields.find("Mode"); it != fields.end()) mode = logSafe(it->second, 40);
        }
        auto orDash = [](std::string s) { return s.empty() ? std::string("-") : s; };
        log_.write(utcNow() + " " + orDash(logSafe(req.remote_addr, 64)) + " " + orDash(logSafe(req.method, 16)) +
                   " " + orDash(logSafe(req.path)) + " mode=" + mode + " status=" + std::to_string(res.status));
    });
}

void HalvernServer::handleMode(const httplib::Request& req, httplib::Response& res) {
    if (!isFormBody(req)) return fail(res, 415, "send an URL-encoded form");
    auto fields = parseForm(req.body);
    if (fields.size() > kMaxFormFields) return fail(res, 400, "too many form fields");
    for (const auto& [name, value] : fields) {
        size_t limit = kMaxOtherFieldBytes;
        if (name == "Mode") limit = kMaxModeBytes;
        if (name == "Bundle") limit = kMaxBundleBytes;
        if (name == "OS") limit = kMaxOsBytes;
        if (name.size() > kMaxOtherFieldBytes || value.size() > limit) return fail(res, 400, "form field too long");
    }
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    };

    const std::string mode = field("Mode").value_or("");
    if (mode == "CommonInfo") {
        res.set_content(commonInfoReply(store_.devices()), kJson);
    } else if (mode == "Property") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(res, 400, "missing Bundle");
        std::optional<AppRow> app;
        // "All" names the maker-wide row, never an app.
        if (*bundle != "All") app = store_.app(*bundle);
        res.set_content(propertyReply(store_.makerMaintenance(), app), kJson);
    } else if (mode == "Nortification") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(res, 400, "missing Bundle");
        // A missing or unknown OS gets only the notices meant for every platform.
        res.set_content(newsReply(store_.noticesFor(*bundle, field("OS").value_or(""))), kJson);
    } else {
        fail(res, 400, "unknown Mode");
    }
}

void HalvernServer::handlePage(const std::string& folder, const std::string& name, const std::string& lang,
                               httplib::Response& res) {
    auto page = store_.page(folder, name, lang);
    // A page written in one language only is better than none.
    if (!page) page = store_.page(folder, name, lang == "ja" ? "en" : "ja");
    if (!page) {
        res.status = 404;
        res.set_content(notFoundDocument(), kHtml);
        return;
    }
    res.set_content(pageDocument(page->lang, page->title, page->body), kHtml);
}

}  // namespace halvern
