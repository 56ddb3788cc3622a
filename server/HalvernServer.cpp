/*
 * Answers the HTTP requests of the service: handle passes each to route, which picks a handler by
 * path, and the handlers build replies from what the store serves. Every outcome, including a
 * request refused before routing, ends in finishRequest, which adds the request id, counts and
 * times the reply and writes one log line. The route name is settled before the method is checked,
 * so a 405 is counted under its own route. Health questions go through HealthProbe, whose own
 * thread asks the database, so a request thread waits a limited time only. AddressSet decides
 * which peers may name the client they forward for.
 */
#include "HalvernServer.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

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

std::string utcNow() { return utcTimeText("%Y-%m-%dT%H:%M:%SZ"); }

// The prefix must be given in lower case, since only s is folded.
bool startsWithNoCase(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isFormBody(const HttpRequest& req) {
    // Clients that post a bare body without a type still mean a form.
    const std::string type = req.header("content-type");
    // A prefix test, because the type may carry parameters, as in
    // "application/x-www-form-urlencoded; charset=utf-8".
    return type.empty() || startsWithNoCase(type, "application/x-www-form-urlencoded");
}

// Exactly two letters in either case count as Japanese: "Ja" and "JA" give "ja", while "Jpn", an
// empty value or no Lang at all give "en".
std::string langOf(const HttpRequest& req) {
    auto params = parseForm(req.query);
    auto it = params.find("Lang");
    const std::string lang = it == params.end() ? std::string() : it->second;
    return (lang.size() == 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'j' &&
            std::tolower(static_cast<unsigned char>(lang[1])) == 'a')
               ? "ja"
               : "en";
}

// Letters, digits, "_" and "-" only, 1 to 64 of them. With no dot or slash allowed, a folder or
// page name is always a single plain path segment.
bool isNameSegment(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// HEAD is routed as GET is, so both get the same status and headers.
bool isGet(const HttpRequest& req) { return req.method == "GET" || req.method == "HEAD"; }

// HTTP wants a 405 to list the accepted methods in Allow, so the same text goes into the header
// and the body.
HttpReply notAllowed(const char* allow) {
    HttpReply r = fail(405, std::string("use ") + allow);
    r.headers.emplace_back("Allow", allow);
    return r;
}

// The route names of the log and metrics: a fixed list, whatever the path.
constexpr const char* kRouteCountry = "country";
constexpr const char* kRouteData = "data";
constexpr const char* kRoutePage = "page";
constexpr const char* kRoutePrivacy = "privacy";
constexpr const char* kRouteHealth = "healthz";
constexpr const char* kRouteReady = "readyz";
constexpr const char* kRouteMetrics = "metrics";
constexpr const char* kRoutePlay = "play";
constexpr const char* kRouteOther = "other";
// A request refused before routing: its framing, or its size.
constexpr const char* kRouteRefused = "refused";

// Returns the literal from the list, not the client's text: metric labels stay few and the pointer
// outlives the request. An unknown mode is counted as "data".
const char* dataRoute(const std::string& mode) {
    for (const char* m : {"CommonInfo", "Property", "Nortification"})
        if (mode == m) return m;
    return kRouteData;
}

// An id a proxy gave the request is kept when it is short and plain.
bool isPlainId(const std::string& s) {
    // The id is echoed in a reply header and written to the log, so spaces, line breaks and other
    // marks rule it out; finishRequest then makes one of its own.
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// The second number in statm is the resident size in pages, hence the multiplication by the page
// size. Where the file cannot be read both stay 0 and the gauge shows 0.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}
}  // namespace

// Takes ADDRESS or ADDRESS/BITS, IPv4 or IPv6. The range is stored as the last step, so text that
// is refused leaves the set as it was. clientOf also uses this as a plain test of whether a string
// is an address.
bool AddressSet::add(const std::string& text) {
    Range r{};
    std::string address = text;
    size_t slash = text.find('/');
    if (slash != std::string::npos) address = text.substr(0, slash);
    if (inet_pton(AF_INET, address.c_str(), r.bytes) == 1) {
        r.family = AF_INET;
        // Without a "/" the range is the one full address: 32 bits here, 128 for IPv6.
        r.bits = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), r.bytes) == 1) {
        r.family = AF_INET6;
        r.bits = 128;
    } else {
        return false;
    }
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        // One to three digits keep stoi from throwing or overflowing. A number too large for the
        // family, such as /33 on IPv4, is refused below.
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos) return false;
        const int n = std::stoi(bits);
        if (n > r.bits) return false;
        r.bits = n;
    }
    ranges_.push_back(r);
    return true;
}

// An address that cannot be parsed is in no range, and a range matches only addresses of its own
// family.
bool AddressSet::contains(const std::string& address) const {
    unsigned char bytes[16] = {};
    int family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), bytes) != 1) {
        family = AF_INET6;
        if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return false;
    }
    for (const Range& r : ranges_) {
        if (r.family != family) continue;
        // Whole bytes are compared first, then the bits left over. For a /20, full is 2 and rest
        // is 4: two bytes must be equal, and the mask 0xF0 picks the upper four bits of the third.
        // With rest 0 no further byte is looked at, which keeps a /128 from reading past the 16
        // bytes.
        int full = r.bits / 8, rest = r.bits % 8;
        if (std::memcmp(bytes, r.bytes, static_cast<size_t>(full)) != 0) continue;
        if (rest && ((bytes[full] ^ r.bytes[full]) & (0xFF << (8 - rest)) & 0xFF)) continue;
        return true;
    }
    return false;
}

// quit_ is set under the mutex so that loop cannot miss it between testing its condition and going
// to sleep. The join waits for a question already put to the database.
HealthProbe::~HealthProbe() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Asks the probe thread and waits at most waitSeconds for its answer. A time-out returns false but
// does not cancel the question: the thread stays busy with it, and later callers wait for that
// same answer instead of piling up more.
bool HealthProbe::check(double waitSeconds, std::string* why) {
    std::unique_lock lock(mutex_);
    // Made on first use, so that a server nobody asks has no thread for it.
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    // Callers that come while a question is out share its answer.
    const uint64_t wanted = answers_ + 1;
    // While a question is out none is queued. If answers_ is 4, everyone who comes before the next
    // answer waits for number 5.
    if (!busy_) asked_ = true;
    changed_.notify_all();
    const bool answered = changed_.wait_for(lock, std::chrono::duration<double>(waitSeconds),
                                            [&] { return answers_ >= wanted || quit_; });
    // The wait also ends when quit_ is set, so the count is looked at again before lastOk_ is
    // believed.
    if (!answered || answers_ < wanted) {
        if (why) *why = "the database did not answer in time";
        return false;
    }
    if (!lastOk_ && why) *why = lastWhy_;
    return lastOk_;
}

// The probe thread: sleeps until asked, asks the store once, publishes the answer, and repeats
// until quit_.
void HealthProbe::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return asked_ || quit_; });
        if (quit_) return;
        asked_ = false;
        busy_ = true;
        // The lock is released for the database call; held, it would block callers of check beyond
        // their waitSeconds.
        lock.unlock();
        std::string why;
        bool ok = false;
        try {
            ok = store_.healthy(&why);
        } catch (const std::exception& e) {
            // An exception counts as "not healthy" with its text as the reason. Let out of the
            // thread function, it would end the process.
            why = e.what();
        }
        lock.lock();
        // Result and reason are stored before answers_ goes up, all under one lock, so a waiter
        // that sees the new count sees the answer that belongs to it.
        lastOk_ = ok;
        lastWhy_ = why;
        busy_ = false;
        ++answers_;
        changed_.notify_all();
    }
}

// Wires the HTTP layer to handle, reads the trusted proxies and registers the gauges. Metrics go
// to the registry in the options or, when there is none, to one the server owns. A malformed proxy
// entry throws std::invalid_argument, so no server starts with part of its list.
HalvernServer::HalvernServer(HalvernStore& store, RequestLog& log, ServerOptions options)
    : store_(store),
      log_(log),
      options_(std::move(options)),
      ownMetrics_(options_.metrics ? nullptr : std::make_unique<Metrics>()),
      metrics_(options_.metrics ? options_.metrics : ownMetrics_.get()),
      probe_(store),
      http_([this](const HttpRequest& req) { return handle(req); },
            [this](const HttpRequest& req) {
                // An oversized body never gets to handle, so it is logged and counted here.
                HttpReply reply = fail(413, "request body too large");
                finishRequest(req, "-", kRouteRefused, reply);
                return reply;
            },
            HttpLimits{kMaxBodyBytes, options_.headerSeconds, options_.idleSeconds, options_.drainSeconds,
                       options_.threads, 1024}) {
    if (!options_.webRoot.empty()) webRoot_ = std::make_unique<WebRoot>(options_.webRoot);
    for (const auto& p : options_.trustedProxies)
        if (!trusted_.add(p)) throw std::invalid_argument("not an address or ADDRESS/BITS: " + p);
    // The reply made here only carries the status into finishRequest for the log and metrics; it
    // is dropped afterwards.
    http_.onRefused([this](const HttpRequest& req, int status) {
        HttpReply reply{status, kText, "", {}};
        finishRequest(req, "-", kRouteRefused, reply);
    });
    // Ids unique across restarts and instances without coordination: a random
    // prefix per process and a count.
    std::random_device random;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08x", static_cast<unsigned>(random()));
    idPrefix_ = prefix;
    metrics_->gaugeFunction("halvern_http_open_connections", "Client connections open now.",
                            [this] { return static_cast<double>(http_.openConnections()); });
    metrics_->gaugeFunction("halvern_http_draining", "1 while the server stops: it takes no new connections.",
                            [this] { return http_.draining() ? 1.0 : 0.0; });
    metrics_->gaugeFunction("process_resident_memory_bytes", "Resident memory of the process.", residentBytes);
    // The database's side: calls, errors, time-outs, the cache.
    store_.publishMetrics(*metrics_);
}

HalvernServer::~HalvernServer() { stop(); }

// Returns -1 when the web root is not a folder, before any port is taken; otherwise the result is
// that of the HTTP layer.
int HalvernServer::bind(const std::string& host, int port, std::string* error) {
    if (webRoot_ && !webRoot_->ok()) {
        if (error) *error = "web root " + options_.webRoot + " is not a folder";
        return -1;
    }
    return http_.bind(host, port, error);
}

bool HalvernServer::run() { return http_.run(); }

void HalvernServer::stop() { http_.stop(); }

// mode and routeName are passed to route by reference, so they keep what it had found out if a
// handler throws: the 500 is then still logged and counted under the right route.
HttpReply HalvernServer::handle(const HttpRequest& req) {
    std::string mode = "-";
    const char* routeName = kRouteOther;
    HttpReply reply;
    try {
        reply = route(req, mode, routeName);
    } catch (const std::exception& e) {
        reportError("database", e.what());
        // Details stay out of the reply; the log has them once.
        reply = fail(500, "internal server error");
    }
    finishRequest(req, mode, routeName, reply);
    return reply;
}

// Tests the fixed paths first, then the patterns under /appli/, then the web game; what is left is
// a 404. routeName is always one of the constants above, never a part of the path.
HttpReply HalvernServer::route(const HttpRequest& req, std::string& mode, const char*& routeName) {
    const std::string& path = req.path;
    constexpr const char* kGetOnly = "GET, HEAD";
    if (path == "/appli/ipcheck_v2.php") {
        routeName = kRouteCountry;
        if (!isGet(req)) return notAllowed(kGetOnly);
        // An empty answer is allowed on purpose: the app then falls back to its clock.
        return ok(store_.servedCountry(), kText);
    }
    if (path == kDataPath) {
        routeName = kRouteData;
        if (req.method != "POST") return notAllowed("POST");
        // Mode is read here for the log and the route name alone. handleMode parses the body again
        // and applies the limits, so a request it refuses still shows its mode.
        if (isFormBody(req)) {
            auto fields = parseForm(req.body);
            if (auto it = fields.find("Mode"); it != fields.end()) mode = it->second;
        }
        routeName = dataRoute(mode);
        return handleMode(req);
    }
    if (path == "/healthz" || path == "/readyz") {
        routeName = path == "/healthz" ? kRouteHealth : kRouteReady;
        if (!isGet(req)) return notAllowed(kGetOnly);
        return handleHealth(path == "/readyz");
    }
    if (path == "/metrics") {
        routeName = kRouteMetrics;
        if (!isGet(req)) return notAllowed(kGetOnly);
        HttpReply r = ok(metrics_->render(), Metrics::kContentType);
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }

    constexpr std::string_view appli = "/appli/";
    // rfind from position 0 tests the start of the path only, without searching the rest of it.
    if (path.rfind(appli, 0) == 0) {
        std::string_view rest = std::string_view(path).substr(appli.size());
        // Privacy pages, on the site base address: /appli/privacy/jp/ and /appli/privacy/en/.
        for (const char* lang : {"jp", "en"}) {
            const std::string base = std::string("privacy/") + lang;
            if (rest == base || rest == base + "/" || rest == base + "/index.html") {
                routeName = kRoutePrivacy;
                if (!isGet(req)) return notAllowed(kGetOnly);
                return handlePage(kPrivacyFolder, kPrivacyPage, std::string(lang) == "jp" ? "ja" : "en");
            }
        }
        // Help and other pages of an app's folder: /appli/<Path>/<page>.php?Lang=Ja|En.
        size_t slash = rest.find('/');
        constexpr std::string_view php = ".php";
        if (slash != std::string_view::npos && rest.size() > php.size() &&
            rest.substr(rest.size() - php.size()) == php) {
            std::string_view folder = rest.substr(0, slash);
            // For "demo/help.php" the size is 13 and the slash is at 4, which leaves 13 - 4 - 4 -
            // 1 = 4 characters: "help". For "demo/.php" it leaves 0, and the empty name is
            // refused. A deeper path keeps a slash in the name, so it is refused too and falls
            // through to the 404.
            std::string_view name = rest.substr(slash + 1, rest.size() - php.size() - slash - 1);
            if (isNameSegment(folder) && isNameSegment(name)) {
                routeName = kRoutePage;
                if (!isGet(req)) return notAllowed(kGetOnly);
                return handlePage(std::string(folder), std::string(name), langOf(req));
            }
        }
    }

    // Without a web root these paths are treated as unknown.
    if (webRoot_ && (path == "/play" || path.rfind("/play/", 0) == 0)) {
        routeName = kRoutePlay;
        if (path == "/play") {
            // Relative addresses inside the game need the folder's trailing slash.
            HttpReply r{301, kText, "", {{"Location", "/play/"}}};
            return r;
        }
        // Drops the six characters of "/play/", so the web root gets a relative path, empty for
        // the folder itself.
        return webRoot_->serve({req.method, path.substr(6), req.header("accept-encoding"),
                                req.header("if-none-match")});
    }

    // GET and HEAD get an HTML page, as a browser may be asking; other methods get the plain error
    // text.
    if (isGet(req)) return {404, kHtml, notFoundDocument(), {}};
    return fail(404, "not found");
}

namespace {
// A reply made from one cached reading of the data is the same bytes for the same
// fields until the reading changes: each thread keeps the last one of each mode, so
// that the JSON is made once per reading rather than once per request.
enum KeptMode { kKeptCommonInfo, kKeptProperty, kKeptNews, kKeptModes };
// The body together with what it was made from: the number of the reading and the request fields
// that shaped it.
struct KeptReply {
    uint64_t snapshot = 0;
    std::string key;
    std::string body;
};

// Returns the kept body when both snapshot and key match, and otherwise calls make and keeps its
// result. A snapshot of 0 is never kept: the body is made afresh each time. The storage is per
// thread, so it needs no lock.
template <typename Make>
std::string keptReply(KeptMode mode, uint64_t snapshot, const std::string& key, Make make) {
    if (snapshot == 0) return make();
    thread_local KeptReply kept[kKeptModes];
    KeptReply& k = kept[mode];
    if (k.snapshot != snapshot || k.key != key) {
        // The body is made first: if make throws, the old body still stands with its own snapshot
        // and key.
        k.body = make();
        k.snapshot = snapshot;
        k.key = key;
    }
    return k.body;
}
}  // namespace

// Checks the form before the store is asked: 415 for another body type, 400 for too many or too
// long fields, a missing Bundle or an unknown Mode. Each mode reads the store on every request,
// and only the JSON made from that reading is kept.
HttpReply HalvernServer::handleMode(const HttpRequest& req) {
    if (!isFormBody(req)) return fail(415, "send an URL-encoded form");
    auto fields = parseForm(req.body);
    if (fields.size() > kMaxFormFields) return fail(400, "too many form fields");
    for (const auto& [name, value] : fields) {
        // Mode, Bundle and OS have limits of their own and other fields share one. Names are
        // measured as well as values, so an unknown field cannot be long either.
        size_t limit = kMaxOtherFieldBytes;
        if (name == "Mode") limit = kMaxModeBytes;
        if (name == "Bundle") limit = kMaxBundleBytes;
        if (name == "OS") limit = kMaxOsBytes;
        if (name.size() > kMaxOtherFieldBytes || value.size() > limit) return fail(400, "form field too long");
    }
    // Tells a field that was not sent (nullopt) from one sent empty. An empty Bundle is refused
    // below like a missing one.
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    };

    const std::string mode = field("Mode").value_or("");
    uint64_t snapshot = 0;
    if (mode == "CommonInfo") {
        auto devices = store_.servedDevices(&snapshot);
        return ok(keptReply(kKeptCommonInfo, snapshot, {}, [&] { return commonInfoReply(devices); }), kJson);
    }
    if (mode == "Property") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(400, "missing Bundle");
        // "All" names the maker-wide row, never an app.
        PropertyData data = store_.servedProperty(*bundle, &snapshot);
        return ok(keptReply(kKeptProperty, snapshot, *bundle,
                            [&] { return propertyReply(data.makerMaintenance, data.app); }),
                  kJson);
    }
    if (mode == "Nortification") {
        auto bundle = field("Bundle");
        if (!bundle || bundle->empty()) return fail(400, "missing Bundle");
        // A missing or unknown OS gets only the notices meant for every platform.
        const std::string os = field("OS").value_or("");
        auto notices = store_.servedNotices(*bundle, os, &snapshot);
        // The bundle's length first: no two pairs of fields give the same key.
        const std::string key = std::to_string(bundle->size()) + ":" + *bundle + os;
        // Bundle "ab" with OS "c" gives "2:abc" and bundle "abc" with no OS gives "3:abc"; without
        // the length both would be "abc" and share one kept reply.
        return ok(keptReply(kKeptNews, snapshot, key, [&] { return newsReply(notices); }), kJson);
    }
    return fail(400, "unknown Mode");
}

// Looks for the page in the language asked for, then in the other one, and answers 404 when
// neither exists.
HttpReply HalvernServer::handlePage(const std::string& folder, const std::string& name, const std::string& lang) {
    auto page = store_.servedPage(folder, name, lang);
    // A page written in one language only is better than none.
    if (!page) page = store_.servedPage(folder, name, lang == "ja" ? "en" : "ja");
    if (!page) return {404, kHtml, notFoundDocument(), {}};
    // The document is labelled with the language of the page found, which after the fallback is
    // not the one asked for.
    return ok(pageDocument(page->lang, page->title, page->body), kHtml);
}

HttpReply HalvernServer::handleHealth(bool ready) {
    // Load balancers take a server out of rotation on anything but 200. A stopping
    // server is alive (it finishes what it has) but ready for nothing new.
    auto noStore = [](HttpReply r) {
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    };
    // Draining is tested first, so a stopping server turns down /readyz at once without a question
    // to the database. /healthz skips this test but still needs the database to answer.
    if (ready && http_.draining()) return noStore(fail(503, "draining"));
    std::string why;
    if (!probe_.check(options_.healthSeconds, &why)) {
        // The reason goes to the log, once for each distinct text; the reply says only that the
        // database is unavailable.
        reportError("database", why);
        return noStore(fail(503, "database unavailable"));
    }
    return noStore(ok("ok\n", kText));
}

// The address to log for a request. The forwarded header counts only when the peer itself is a
// trusted proxy; otherwise the peer is the client.
std::string HalvernServer::clientOf(const HttpRequest& req) const {
    if (trusted_.empty() || !trusted_.contains(req.remoteAddr)) return req.remoteAddr;
    const std::string forwarded = req.header("x-forwarded-for");
    // Each proxy appends the address it saw: the last one that is not a proxy of
    // ours is the client. Anything left of it could have been written by anyone.
    std::string client = req.remoteAddr;
    // Reads the list from its right end. With "a, b, p" where only p is a trusted proxy, p is
    // taken and passed over, b is taken and ends the loop, and a is never read. If every entry is
    // a trusted proxy, the leftmost is the result.
    size_t end = forwarded.size();
    while (end > 0) {
        size_t comma = forwarded.rfind(',', end - 1);
        size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string item = forwarded.substr(begin, end - begin);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(item.begin());
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
        AddressSet probe;
        // add also accepts ADDRESS/BITS, which is no client address, hence the test for "/". On a
        // break here the last good address stands, or the peer if there was none.
        if (!probe.add(item) || item.find('/') != std::string::npos) break;  // not an address: stop trusting
        client = item;
        if (!trusted_.contains(item)) break;
        if (comma == std::string::npos) break;
        end = comma;
    }
    return client;
}

// The last step for every request. It adds X-Request-Id to the reply, so it has to run before the
// reply is sent, then updates the metrics and writes the log line.
void HalvernServer::finishRequest(const HttpRequest& req, const std::string& mode, const char* route,
                                  HttpReply& reply) {
    const std::string given = req.header("x-request-id");
    std::string id = given;
    if (!isPlainId(given)) {
        char buf[32];
        // Eight hex digits of the process prefix and eight of the count, 16 characters in all. The
        // mask keeps the count to eight digits; it starts over after 2^32 ids.
        std::snprintf(buf, sizeof buf, "%s%08llx", idPrefix_.c_str(),
                      static_cast<unsigned long long>(++nextId_ & 0xFFFFFFFFu));
        id = buf;
    }
    reply.headers.emplace_back("X-Request-Id", id);
    // A request without a receive time is timed from now, giving about 0 seconds rather than the
    // whole age of the clock.
    const auto received = req.received == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now()
                                                                                  : req.received;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - received).count();
    const std::string status = std::to_string(reply.status);
    // The series of a route and status, found once per thread: the registry's lock
    // is not taken on every request.
    struct Series {
        Metrics::Counter* requests;
        Metrics::Histogram* latency;
    };
    // The registry's id is part of the key because one thread may serve servers with different
    // registries. Routes are compared as pointers, which works because they are constants. The
    // kept pointers require that the registry never moves or frees a series.
    thread_local std::map<std::tuple<uint64_t, const char*, int>, Series> series;
    // try_emplace leaves an existing entry alone, so the registry is asked only the first time
    // this thread meets a route and status. The mode is no label: it is the client's text and
    // could create series without end.
    auto [it, made] = series.try_emplace({metrics_->id(), route, reply.status});
    if (made)
        it->second = {&metrics_->counter("halvern_http_requests_total", "Requests answered, by route and status.",
                                         {{"route", route}, {"status", status}}),
                      &metrics_->histogram("halvern_http_request_duration_seconds",
                                           "From the request line to the reply, by route.", {{"route", route}})};
    it->second.requests->inc();
    it->second.latency->observe(seconds);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", seconds * 1000);
    const std::string client = clientOf(req);
    // The parts that come from the client or the peer pass through logField with a length limit or
    // its default; the rest is made by the server.
    std::string line = utcNow() + " " + logField(client, 64) + " " + logField(req.method, 16) + " " +
                       logField(req.path) + " mode=" + logField(mode, 40) + " status=" + status + " route=" + route +
                       " ms=" + ms + " id=" + logField(id, 64);
    // The peer is added only when a proxy stood between, so that both addresses can be traced.
    if (client != req.remoteAddr) line += " peer=" + logField(req.remoteAddr, 64);
    log_.write(std::move(line));
}

// Logs each distinct pair of what and message once, so a database that stays down does not fill
// the log with the same line for every request.
void HalvernServer::reportError(const std::string& what, const std::string& message) {
    {
        std::lock_guard lock(reportedMutex_);
        // The size is tested before the insert, so the set stops at kMaxReportedErrors entries.
        // The lock covers the set only and is released before the log is written.
        if (reported_.size() >= kMaxReportedErrors || !reported_.insert(what + "\n" + message).second) return;
    }
    log_.write(utcNow() + " error " + logField(what, 40) + " message=" + logField(message, 400));
}

}  // namespace halvern
