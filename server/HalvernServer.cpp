/*
 * Answers the app's HTTP requests from the store. handle passes a request to route, which picks
 * the reply by path, and then writes one log line with the mode and status. Form posts go on to
 * handleMode, pages to handlePage and /play/ to the web root; a standard exception from any of
 * them becomes a bare 500 in handle. Requests can run on several threads, so the log and the set
 * of reported errors each have their own mutex.
 */
#include "HalvernServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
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
// Distinct database messages reported in the log; past this, new ones are dropped.
constexpr size_t kMaxReportedErrors = 64;

// Error replies carry the word "Error": the app treats such a body as a failed request.
HttpReply fail(int status, const std::string& why) { return {status, kText, "Error: " + why, {}}; }

HttpReply ok(std::string body, const char* type) { return {200, type, std::move(body), {}}; }

// Uses gmtime_r with a local tm, because gmtime shares one buffer between threads.
std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Only s is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isFormBody(const HttpRequest& req) {
    // Clients that post a bare body without a type still mean a form.
    const std::string type = req.header("content-type");
    // Matching the prefix alone lets a parameter follow, as in "application/x-www-form-urlencoded;
    // charset=utf-8".
    return type.empty() || startsWithNoCase(type, "application/x-www-form-urlencoded");
}

// The letters match in either case: Ja and JA give "ja". Anything else, such as jp, jpn or no Lang
// at all, gives "en".
std::string langOf(const HttpRequest& req) {
    auto params = parseForm(req.query);
    auto it = params.find("Lang");
    const std::string lang = it == params.end() ? std::string() : it->second;
    return (lang.size() == 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'j' &&
            std::tolower(static_cast<unsigned char>(lang[1])) == 'a')
               ? "ja"
               : "en";
}

// Dots and slashes fail, so a deeper path such as a/b/c.php, whose name part would be "b/c", is
// never looked up as a page.
bool isNameSegment(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

bool isGet(const HttpRequest& req) { return req.method == "GET" || req.method == "HEAD"; }
}  // namespace

// maxLen counts input bytes, not output. A tab becomes the four characters \x09, so with maxLen 40
// the result can reach 160 characters plus the three dots.
std::string logField(std::string_view s, size_t maxLen) {
    if (s.empty()) return "-";
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size() && i < maxLen; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (s.size() > maxLen) out += "...";
    return out;
}

// The stream is held by reference and must outlive the log. Flushing after each line makes it
// visible at once.
RequestLog::RequestLog(std::ostream& out)
    : sink_([&out](const std::string& line) {
          out << line << '\n';
          out.flush();
      }) {}

RequestLog::RequestLog(const std::string& path, size_t maxBytes, int keep)
    : path_(path), maxBytes_(maxBytes), keep_(keep) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st {};
    // Counting starts from the length already in the file, so a restart does not put off the next
    // rotation. When the open fails, fd_ stays negative and ok() is false.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
}

RequestLog::~RequestLog() {
    if (fd_ >= 0) ::close(fd_);
}

// Called with mutex_ held, so no other thread of this log writes while the descriptor is swapped.
void RequestLog::rotate() {
    ::close(fd_);
    // Works from the oldest file down so that no rename overwrites a file still to be moved. With
    // keep 3, .2 replaces .3, .1 becomes .2, and then the live file becomes .1. Renames of files
    // that do not exist yet fail and are ignored.
    for (int i = keep_ - 1; i >= 1; --i)
        std::rename((path_ + "." + std::to_string(i)).c_str(), (path_ + "." + std::to_string(i + 1)).c_str());
    if (keep_ >= 1)
        std::rename(path_.c_str(), (path_ + ".1").c_str());
    else
        ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    size_ = 0;
}

void RequestLog::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    // The sink runs under the lock, so it must not write to this same log: the mutex is not
    // recursive.
    if (sink_) return sink_(line);
    if (fd_ < 0) return;
    const std::string record = line + "\n";
    // One write per record with O_APPEND: lines from two processes never interleave.
    if (::write(fd_, record.data(), record.size()) > 0) size_ += record.size();
    // Tested after the write, so a record is never split and the file may pass maxBytes by part of
    // its last record. A maxBytes of 0 turns rotation off.
    if (maxBytes_ > 0 && size_ >= maxBytes_) rotate();
}

// http_ is the last member of the class, so what its callbacks use is built before it and
// destroyed after it. webRoot_ is filled in the body, which is still ahead of any bind or run.
HalvernServer::HalvernServer(HalvernStore& store, RequestLog& log, ServerOptions options)
    : store_(store),
      log_(log),
      options_(std::move(options)),
      http_([this](const HttpRequest& req) { return handle(req); },
            [this](const HttpRequest& req) {
                // The refused body is not parsed, so the line has no mode to show.
                logRequest(req, "-", 413);
                return fail(413, "request body too large");
            },
            HttpLimits{kMaxBodyBytes, options_.headerSeconds, options_.idleSeconds, options_.drainSeconds,
                       options_.threads, 1024}) {
    if (!options_.webRoot.empty()) webRoot_ = std::make_unique<WebRoot>(options_.webRoot);
}

HalvernServer::~HalvernServer() { stop(); }

int HalvernServer::bind(const std::string& host, int port, std::string* error) {
    // A bad web root found by the constructor is reported here, before a port is taken.
    if (webRoot_ && !webRoot_->ok()) {
        if (error) *error = "web root " + options_.webRoot + " is not a folder";
        return -1;
    }
    return http_.bind(host, port, error);
}

bool HalvernServer::run() { return http_.run(); }

void HalvernServer::stop() { http_.stop(); }

HttpReply HalvernServer::handle(const HttpRequest& req) {
    // route fills this in before it calls the handler, so the log line names the mode even when
    // the handler throws.
    std::string mode = "-";
    HttpReply reply;
    try {
        reply = route(req, mode);
    } catch (const std::exception& e) {
        reportError("database", e.what());
        // Details stay out of the reply; the log has them once.
        reply = fail(500, "internal server error");
    }
    logRequest(req, mode, reply.status);
    return reply;
}

HttpReply HalvernServer::route(const HttpRequest& req, std::string& mode) {
    const std::string& path = req.path;
    if (path == "/appli/ipcheck_v2.php" && isGet(req)) {
        // An empty answer is allowed on purpose: the app then falls back to its clock.
        return ok(store_.country(), kText);
    }
    // Must come before the page lookup below. A GET of this path also has the form
    // <folder>/<page>.php and would get a missing page instead of the 405.
    if (path == kDataPath) {
        if (req.method != "POST") {
            HttpReply r = fail(405, "use POST");
            r.headers.emplace_back("Allow", "POST");
            return r;
        }
        // This parse serves the log alone; handleMode parses the body again and applies the
        // limits. A mode that is refused is therefore still logged, cut to 40 bytes.
        if (isFormBody(req)) {
            auto fields = parseForm(req.body);
            if (auto it = fields.find("Mode"); it != fields.end()) mode = it->second;
        }
        return handleMode(req);
    }
    if (path == "/healthz" && isGet(req)) return handleHealth();

    constexpr std::string_view appli = "/appli/";
    if (isGet(req) && path.rfind(appli, 0) == 0) {
        std::string_view rest = std::string_view(path).substr(appli.size());
        // Privacy pages, on the site base address: /appli/privacy/jp/ and /appli/privacy/en/.
        for (const char* lang : {"jp", "en"}) {
            // The address says jp, but pages are stored under the language "ja".
            const std::string base = std::string("privacy/") + lang;
            if (rest == base || rest == base + "/" || rest == base + "/index.html")
                return handlePage(kPrivacyFolder, kPrivacyPage, std::string(lang) == "jp" ? "ja" : "en");
        }
        // Help and other pages of an app's folder: /appli/<Path>/<page>.php?Lang=Ja|En.
        size_t slash = rest.find('/');
        constexpr std::string_view php = ".php";
        if (slash != std::string_view::npos && rest.size() > php.size() &&
            rest.substr(rest.size() - php.size()) == php) {
            std::string_view folder = rest.substr(0, slash);
            // For "Foo/help.php" the length is 12 - 4 - 3 - 1 = 4, which gives "help". The suffix
            // contains no slash, so the subtraction cannot go below zero; "Foo/.php" gives an
            // empty name, which isNameSegment refuses.
            std::string_view name = rest.substr(slash + 1, rest.size() - php.size() - slash - 1);
            if (isNameSegment(folder) && isNameSegment(name))
                return handlePage(std::string(folder), std::string(name), langOf(req));
        }
    }

    // Testing for "/play" or the prefix "/play/" keeps paths such as /playground out.
    if (webRoot_ && (path == "/play" || path.rfind("/play/", 0) == 0)) {
        if (path == "/play") {
            // Relative addresses inside the game need the folder's trailing slash.
            HttpReply r{301, kText, "", {{"Location", "/play/"}}};
            return r;
        }
        // Drops the six characters of "/play/": /play/js/a.js becomes js/a.js, and /play/ itself
        // becomes an empty path. The method is passed on unchecked, so WebRoot decides what to do
        // with anything but GET.
        return webRoot_->serve({req.method, path.substr(6), req.header("accept-encoding"),
                                req.header("if-none-match")});
    }

    if (isGet(req)) return {404, kHtml, notFoundDocument(), {}};
    return fail(404, "not found");
}

HttpReply HalvernServer::handleMode(const HttpRequest& req) {
    if (!isFormBody(req)) return fail(415, "send an URL-encoded form");
    auto fields = parseForm(req.body);
    if (fields.size() > kMaxFormFields) return fail(400, "too many form fields");
    // Every field is measured before the store is touched, including those no mode reads. A Bundle
    // of 128 bytes passes and one of 129 refuses the whole request.
    for (const auto& [name, value] : fields) {
        size_t limit = kMaxOtherFieldBytes;
        if (name == "Mode") limit = kMaxModeBytes;
        if (name == "Bundle") limit = kMaxBundleBytes;
        if (name == "OS") limit = kMaxOsBytes;
        if (name.size() > kMaxOtherFieldBytes || value.size() > limit) return fail(400, "form field too long");
    }
    // Keeps an absent field apart from an empty one. The modes that need a Bundle refuse both.
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    };

    const std::string mode = field("Mode").value_or("");
    if (mode == "CommonInfo") return ok(commonInfoReply(store_.devices()), kJson);
    if (mode == "Property") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(400, "missing Bundle");
        // Stays empty for "All" and for an unknown bundle. Neither is an error: the reply is then
        // built from the maker-wide flag alone.
        std::optional<AppRow> app;
        // "All" names the maker-wide row, never an app.
        if (*bundle != "All") app = store_.app(*bundle);
        return ok(propertyReply(store_.makerMaintenance(), app), kJson);
    }
    // Compared exactly as spelled here; respelling it would turn these requests into "unknown
    // Mode".
    if (mode == "Nortification") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(400, "missing Bundle");
        // A missing or unknown OS gets only the notices meant for every platform.
        return ok(newsReply(store_.noticesFor(*bundle, field("OS").value_or(""))), kJson);
    }
    return fail(400, "unknown Mode");
}

HttpReply HalvernServer::handlePage(const std::string& folder, const std::string& name, const std::string& lang) {
    auto page = store_.page(folder, name, lang);
    // A page written in one language only is better than none.
    if (!page) page = store_.page(folder, name, lang == "ja" ? "en" : "ja");
    if (!page) return {404, kHtml, notFoundDocument(), {}};
    // Uses the language of the page that was found, which after the fallback differs from the one
    // asked for.
    return ok(pageDocument(page->lang, page->title, page->body), kHtml);
}

HttpReply HalvernServer::handleHealth() {
    // Load balancers take a server out of rotation on anything but 200.
    std::string why;
    if (!store_.healthy(&why)) {
        reportError("database", why);
        return fail(503, "database unavailable");
    }
    HttpReply r = ok("ok\n", kText);
    // Keeps a cache from answering a later check with an old "ok".
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The time and status are made here and contain no spaces; the values that come from the request
// all pass through logField.
void HalvernServer::logRequest(const HttpRequest& req, const std::string& mode, int status) {
    log_.write(utcNow() + " " + logField(req.remoteAddr, 64) + " " + logField(req.method, 16) + " " +
               logField(req.path) + " mode=" + logField(mode, 40) + " status=" + std::to_string(status));
}

void HalvernServer::reportError(const std::string& what, const std::string& message) {
    {
        std::lock_guard lock(reportedMutex_);
        // The size is tested first, so a full set takes no more entries and its memory stays
        // bounded. insert reports false for a message seen before, which is how a repeating
        // failure gets one line per run of the server.
        if (reported_.size() >= kMaxReportedErrors || !reported_.insert(what + "\n" + message).second) return;
    }
    // Written after reportedMutex_ is released, so a slow log does not hold up other threads that
    // report errors.
    log_.write(utcNow() + " error " + logField(what, 40) + " message=" + logField(message, 400));
}

}  // namespace halvern
