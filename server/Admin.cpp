/*
 * Carries out the server's admin command line: it prints or changes what the store holds and gives
 * back an exit code. runAdmin() splits the arguments, takes out the options about the database,
 * opens the store and passes the rest to dispatch(), which finds the command in one table, checks
 * its options and word count and calls its handler. Handlers check their values before they write,
 * and report trouble by throwing: UsageError for a command put wrongly, Refused for one that is
 * understood but cannot be done. runAdmin() alone turns these into messages and exit codes.
 */
#include "Admin.h"

#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "HalvernStore.h"
#include "TextRules.h"

namespace halvern {

namespace {

// The limits count bytes, not characters: at three bytes of UTF-8 for a kana, a notice of 4000
// bytes holds 1333 of them.
constexpr size_t kMaxNoticeBytes = 4000;
constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxPageBytes = 256 * 1024;

// The command itself is wrong: runAdmin() prints the message and the usage text, and returns 2.
// Like Refused it does not derive from std::exception, so each needs its own catch.
struct UsageError {
    std::string message;
};
// The command is well formed but its value or target is not acceptable: the message is printed
// without the usage text, and the exit code is 1.
struct Refused {
    std::string message;
};

// Positional words and "--name value" pairs.
struct Args {
    // The command's name comes first, then its second word or argument.
    std::vector<std::string> words;
    // Keyed by the name without its dashes.
    std::map<std::string, std::string> options;

    std::optional<std::string> opt(const std::string& name) const {
        auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
    // Only a missing option throws. One given with an empty value passes, so handlers still have
    // to check what they get.
    std::string need(const std::string& name) const {
        auto v = opt(name);
        if (!v) throw UsageError{"missing --" + name};
        return *v;
    }
};

// Sorts arguments by form alone, knowing nothing of the commands: news remove 7 --db x.db gives
// the words news, remove and 7 and the option db = x.db. Whether an option belongs to the command
// is for dispatch() to say.
Args splitArgs(const std::vector<std::string>& in) {
    Args a;
    for (size_t i = 0; i < in.size(); ++i) {
        const std::string& s = in[i];
        // The one option without a value; it must be caught before the general case, which would
        // swallow the next argument. Given twice, it is simply kept once.
        if (s == "--create") {
            a.options.emplace("create", "");
        } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            // The next argument is the value whatever it looks like, so a text may itself begin
            // with dashes. A bare "--" is too short to get here and counts as a word.
            if (i + 1 >= in.size()) throw UsageError{s + " needs a value"};
            // emplace() does not overwrite, so a repeated option is reported instead of one value
            // silently winning.
            if (!a.options.emplace(s.substr(2), in[i + 1]).second) throw UsageError{s + " given twice"};
            ++i;
        } else {
            a.words.push_back(s);
        }
    }
    return a;
}

const char* onOff(bool b) { return b ? "on" : "off"; }

// The limit itself is allowed: 4000 bytes pass for a notice, 4001 do not. `what` names the option
// in the message.
void checkText(const std::string& what, const std::string& s, size_t maxBytes) {
    if (s.empty()) throw Refused{what + " is empty"};
    if (s.size() > maxBytes) throw Refused{what + " is longer than " + std::to_string(maxBytes) + " bytes"};
    if (!isValidUtf8(s)) throw Refused{what + " is not valid UTF-8"};
}

void checkVersion(const std::string& v) {
    if (!isVersion(v)) throw Refused{"version must be three numbers like 1.2.3, got \"" + logSafe(v) + "\""};
}

void checkStoreId(const std::string& id) {
    if (!isStoreId(id)) throw Refused{"store id may hold letters, digits, '.', '_' and '-' only"};
}

// For commands where a missing --bundle means the seeded app. The default goes through the same
// name check as a given one.
std::string bundleArg(const Args& a) {
    std::string b = a.opt("bundle").value_or(kSeedBundle);
    if (!isBundleName(b)) throw Refused{"bad bundle name \"" + logSafe(b) + "\""};
    return b;
}

// Returns a copy of the row. Handlers change the copy and hand it to putApp(), so a check that
// throws in between leaves the stored row as it was. The name may come unchecked from the command
// line, hence logSafe() in the message.
AppRow needApp(HalvernStore& store, const std::string& bundle) {
    auto app = store.app(bundle);
    if (!app)
        throw Refused{"no app with bundle " + logSafe(bundle) + " (add it with: app add --bundle " + logSafe(bundle) +
                      ")"};
    return *app;
}

// Binary mode keeps the bytes as they are in the file. The whole file is read before the caller
// checks its size.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refused{"cannot read " + path};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The path under which a page is listed. The privacy page has an address of its own, with "jp" for
// Japanese: /appli/privacy/jp/. Others put the language in the query: folder F, page P in English
// is /appli/F/P.php?Lang=En. Any language but "ja" is shown as English.
std::string pageAddress(const Page& p) {
    if (p.folder == kPrivacyFolder && p.name == kPrivacyPage)
        return std::string("/appli/privacy/") + (p.lang == "ja" ? "jp" : "en") + "/";
    return "/appli/" + p.folder + "/" + p.name + ".php?Lang=" + (p.lang == "ja" ? "Ja" : "En");
}

// Everything listed comes from the database, where plain SQL may have put anything:
// through displaySafe, a stored escape sequence shows as text instead of acting.
std::string shown(const std::string& s) { return displaySafe(s); }

void show(HalvernStore& store, std::ostream& out) {
    std::string country = store.country();
    out << "country: " << (country.empty() ? "(none: empty answer)" : shown(country)) << "\n";
    out << "maintenance (All): " << onOff(store.makerMaintenance()) << "\n";
    out << "apps:\n";
    for (const auto& a : store.apps()) {
        out << "  " << shown(a.bundle) << "\n"
            << "    android: id " << shown(a.androidId) << ", version " << shown(a.androidVer) << "\n"
            << "    ios:     id " << shown(a.iosId) << ", version " << shown(a.iosVer) << "\n"
            << "    review version " << shown(a.reviewVer) << ", maintenance " << onOff(a.maintenance) << "\n";
    }
    auto devices = store.devices();
    out << "devices: " << devices.size() << "\n";
    for (const auto& d : devices) out << "  " << shown(d.kind) << " " << shown(d.data) << "\n";
    auto news = store.notices();
    out << "news: " << (news.empty() ? "none" : std::to_string(news.size())) << "\n";
    for (const auto& n : news) {
        out << "  #" << n.id << " bundle " << shown(n.bundle) << ", os " << shown(n.os) << ", link "
            << (n.link ? shown(*n.link) : "(none)") << ", added " << shown(n.createdAt) << "\n"
            << "     ja: " << shown(n.textJa) << "\n"
            << "     en: " << shown(n.textEn) << "\n";
    }
    out << "pages:\n";
    for (const auto& p : store.pages()) out << "  " << shown(pageAddress(p)) << "  \"" << shown(p.title) << "\"\n";
}

// One handler per subcommand; the table below says which options and how many
// words each takes, so the handlers hold only what they do.
using Handler = void (*)(HalvernStore&, const Args&, std::ostream&);

// Gives an empty string for a word that was not given, so callers can compare without looking at
// the count first.
std::string word(const Args& a, size_t i) { return a.words.size() > i ? a.words[i] : std::string(); }

void runShow(HalvernStore& store, const Args&, std::ostream& out) { show(store, out); }

// Without --bundle this sets the maker-wide switch, not the seeded app's, so the option is looked
// at before bundleArg() can fill in its default.
void runMaintenance(HalvernStore& store, const Args& a, std::ostream& out) {
    const std::string state = word(a, 1);
    if (state != "on" && state != "off") throw UsageError{"maintenance on|off"};
    bool on = state == "on";
    if (!a.opt("bundle")) {
        store.setMakerMaintenance(on);
        out << "maintenance (All) " << onOff(on) << "\n";
        return;
    }
    AppRow app = needApp(store, bundleArg(a));
    app.maintenance = on;
    store.putApp(app);
    out << "maintenance of " << app.bundle << " " << onOff(on) << "\n";
}

// A wrong platform is noticed only after the app is loaded, but still before putApp(), so nothing
// is stored.
void runVersion(HalvernStore& store, const Args& a, std::ostream& out) {
    std::string platform = a.need("platform");
    std::string version = a.need("version");
    checkVersion(version);
    AppRow app = needApp(store, bundleArg(a));
    if (platform == "android")
        app.androidVer = version;
    else if (platform == "ios")
        app.iosVer = version;
    else
        throw UsageError{"--platform android|ios"};
    store.putApp(app);
    out << app.bundle << " " << platform << " store version " << version << "\n";
}

void runAppAdd(HalvernStore& store, const Args& a, std::ostream& out) {
    AppRow app;
    app.bundle = a.need("bundle");
    // "All" is kept free because notices use it in place of a bundle; an app of that name could
    // not be told apart from it.
    if (!isBundleName(app.bundle) || app.bundle == "All") throw Refused{"bad bundle name"};
    // putApp() also serves to update rows, so without this check adding could overwrite an app
    // that is already there.
    if (store.app(app.bundle)) throw Refused{"app " + app.bundle + " exists already"};
    // Both store ids fall back to the bundle name, and are checked after that, so a default has to
    // meet the store id rule too.
    app.androidId = a.opt("android-id").value_or(app.bundle);
    app.iosId = a.opt("ios-id").value_or(app.bundle);
    checkStoreId(app.androidId);
    checkStoreId(app.iosId);
    // One --version fills both platforms, so a single check covers the two; app set can part them
    // later.
    app.androidVer = app.iosVer = a.opt("version").value_or(kSeedVersion);
    checkVersion(app.androidVer);
    app.reviewVer = "0.0.0";
    store.putApp(app);
    out << "added app " << app.bundle << "\n";
}

// Options left out keep their stored values. Each given one is written into the copy and checked
// in the same step, so a bad third option stops the command before the first two reach the store.
void runAppSet(HalvernStore& store, const Args& a, std::ostream& out) {
    AppRow app = needApp(store, a.need("bundle"));
    if (auto v = a.opt("android-id")) checkStoreId(app.androidId = *v);
    if (auto v = a.opt("ios-id")) checkStoreId(app.iosId = *v);
    if (auto v = a.opt("android-ver")) checkVersion(app.androidVer = *v);
    if (auto v = a.opt("ios-ver")) checkVersion(app.iosVer = *v);
    if (auto v = a.opt("review-ver")) checkVersion(app.reviewVer = *v);
    store.putApp(app);
    out << "updated app " << app.bundle << "\n";
}

void runAppRemove(HalvernStore& store, const Args& a, std::ostream& out) {
    std::string bundle = a.need("bundle");
    if (!store.removeApp(bundle)) throw Refused{"no app with bundle " + logSafe(bundle)};
    out << "removed app " << bundle << "\n";
}

// Adds one notice in two languages. Every check comes before addNotice(), so a refused command
// leaves no half-made notice behind.
void runNewsAdd(HalvernStore& store, const Args& a, std::ostream& out) {
    Notice n;
    auto ja = a.opt("ja");
    auto en = a.opt("en");
    if (!ja && !en) throw UsageError{"news add needs --ja TEXT and/or --en TEXT"};
    // Each text checked under its own option's name, before one stands in for the other.
    if (ja) checkText("--ja text", *ja, kMaxNoticeBytes);
    if (en) checkText("--en text", *en, kMaxNoticeBytes);
    // One language given: both kinds of system show that text.
    n.textJa = ja ? *ja : *en;
    n.textEn = en ? *en : *ja;
    if (auto link = a.opt("link")) {
        if (!isHttpUrl(*link)) throw Refused{"--link must be an http:// or https:// address"};
        n.link = *link;
    }
    n.bundle = a.opt("bundle").value_or(kSeedBundle);
    // "All" has no row of its own, so only a real bundle is looked up; a notice for an unknown app
    // is refused.
    if (n.bundle != "All") needApp(store, n.bundle);
    n.os = a.opt("os").value_or("All");
    if (n.os != "All" && n.os != "Android" && n.os != "iOS") throw UsageError{"--os Android|iOS|All"};
    int64_t id = store.addNotice(n);
    out << "added notice #" << id << "\n";
}

void runNewsRemove(HalvernStore& store, const Args& a, std::ostream& out) {
    int64_t id = 0;
    try {
        size_t used = 0;
        id = std::stoll(word(a, 2), &used);
        // stoll() stops at the first character that is not a digit: "12abc" would give 12 with 2
        // characters used out of 5. Comparing the lengths keeps notice 12 from being removed by
        // such a slip.
        if (used != word(a, 2).size()) throw std::invalid_argument("trailing");
    } catch (const std::exception&) {
        // No digits, trailing characters and a number too large for stoll() all end in this one
        // message.
        throw UsageError{"news remove ID (a number)"};
    }
    if (!store.removeNotice(id)) throw Refused{"no notice #" + std::to_string(id)};
    out << "removed notice #" << id << "\n";
}

// No default bundle here: the store is told whether --bundle was given at all. Removing nothing is
// a normal result and prints 0, unlike news remove, which refuses an unknown id.
void runNewsClear(HalvernStore& store, const Args& a, std::ostream& out) {
    out << "removed " << store.clearNotices(a.opt("bundle")) << " notice(s)\n";
}

void runNewsList(HalvernStore& store, const Args&, std::ostream& out) {
    for (const auto& n : store.notices())
        out << "#" << n.id << " " << shown(n.bundle) << " " << shown(n.os) << " " << (n.link ? shown(*n.link) : "-") << "\n"
            << "  ja: " << shown(n.textJa) << "\n  en: " << shown(n.textEn) << "\n";
}

void runDeviceList(HalvernStore& store, const Args&, std::ostream& out) {
    for (const auto& d : store.devices()) out << shown(d.kind) << " " << shown(d.data) << "\n";
}

// --kind and --data, checked for the kind.
std::pair<std::string, std::string> deviceArgs(const Args& a) {
    std::string kind = a.need("kind");
    std::string data = a.need("data");
    if (kind == "iPadModel") {
        // The store id rule serves for the characters, with a limit of 64 bytes on top.
        if (!isStoreId(data) || data.size() > 64) throw Refused{"iPadModel data is a model name like iPad13"};
    } else if (kind == "iPhoneSize") {
        size_t comma = data.find(',');
        // One to five digits and nothing else, so signs and spaces fail.
        auto digits = [](std::string_view s) {
            return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        // The text is split at its first comma: 1179,2556 gives 1179 and 2556, while 1179,2556,3
        // leaves "2556,3" as the second part, which is refused. A missing comma has to be tested
        // first, as npos + 1 wraps round to 0.
        if (comma == std::string::npos || !digits(std::string_view(data).substr(0, comma)) ||
            !digits(std::string_view(data).substr(comma + 1)))
            throw Refused{"iPhoneSize data is WIDTH,HEIGHT in pixels, like 1179,2556"};
    } else {
        throw UsageError{"--kind iPadModel|iPhoneSize"};
    }
    return {kind, data};
}

// A device already listed is no error: the command says so and still ends with 0, so it can be
// repeated freely.
void runDeviceAdd(HalvernStore& store, const Args& a, std::ostream& out) {
    auto [kind, data] = deviceArgs(a);
    out << (store.addDevice(kind, data) ? "added " : "already listed: ") << kind << " " << data << "\n";
}

// Goes through the same checks as adding, then refuses when nothing matched, so a mistyped device
// does not look removed.
void runDeviceRemove(HalvernStore& store, const Args& a, std::ostream& out) {
    auto [kind, data] = deviceArgs(a);
    if (!store.removeDevice(kind, data)) throw Refused{"not listed: " + kind + " " + logSafe(data)};
    out << "removed " << kind << " " << data << "\n";
}

void runCountry(HalvernStore& store, const Args& a, std::ostream& out) {
    std::string code = word(a, 1);
    // Looked at before the code check, which it would fail. It is stored as an empty string, which
    // show() spells out in words.
    if (code == "none") {
        store.setCountry("");
        out << "country: empty answer (the app falls back to its clock)\n";
        return;
    }
    if (!isCountryCode(code)) throw Refused{"country is two capital letters like JP, or none"};
    store.setCountry(code);
    out << "country: " << code << "\n";
}

void runPageList(HalvernStore& store, const Args&, std::ostream& out) {
    for (const auto& p : store.pages()) out << shown(pageAddress(p)) << "  \"" << shown(p.title) << "\"\n";
}

void runPageSet(HalvernStore& store, const Args& a, std::ostream& out) {
    Page p;
    p.folder = a.need("folder");
    p.name = a.need("page");
    p.lang = a.need("lang");
    p.title = a.need("title");
    if (!isPageName(p.folder) || !isPageName(p.name))
        throw Refused{"folder and page may hold letters, digits, '_' and '-' only"};
    if (p.lang != "ja" && p.lang != "en") throw UsageError{"--lang ja|en"};
    checkText("--title", p.title, kMaxTitleBytes);
    auto body = a.opt("body");
    auto file = a.opt("body-file");
    // Equal means both were given or neither; exactly one source for the body is wanted.
    if (body.has_value() == file.has_value()) throw UsageError{"give one of --body HTML or --body-file FILE"};
    p.body = body ? *body : readFile(*file);
    // The same limit and UTF-8 check apply to both sources; only the name in the message differs.
    checkText(body ? "--body" : "the file of --body-file", p.body, kMaxPageBytes);
    store.putPage(p);
    out << "page " << pageAddress(p) << " set\n";
}

void runPageRemove(HalvernStore& store, const Args& a, std::ostream& out) {
    auto lang = a.opt("lang");
    if (lang && *lang != "ja" && *lang != "en") throw UsageError{"--lang ja|en"};
    // Without --lang the store gets an empty option and may remove more than one page, so the
    // count is printed; zero is refused.
    int64_t n = store.removePage(a.need("folder"), a.need("page"), lang);
    if (n == 0) throw Refused{"no such page"};
    out << "removed " << n << " page(s)\n";
}

// One row of the command table; a command with several second words has a row for each.
struct Subcommand {
    const char* name;
    const char* what;  // second word; "" when the command has none
    // The options allowed, not those required: a handler asks for the latter with need().
    std::vector<const char*> options;
    // news remove ID counts 3. Arguments are counted too: maintenance on is 2 although its `what`
    // is empty, as the handler reads that word itself.
    size_t words;  // the whole count, the name included
    Handler run;
};

// Built once, on first use. An option that a handler reads must be listed in its row as well, or
// dispatch() refuses it before the handler runs. The database options are absent because
// runAdmin() has already taken them out.
const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> table = {
        {"show", "", {}, 1, runShow},
        {"maintenance", "", {"bundle"}, 2, runMaintenance},
        {"version", "", {"platform", "version", "bundle"}, 1, runVersion},
        {"app", "add", {"bundle", "android-id", "ios-id", "version"}, 2, runAppAdd},
        {"app", "set", {"bundle", "android-id", "android-ver", "ios-id", "ios-ver", "review-ver"}, 2, runAppSet},
        {"app", "remove", {"bundle"}, 2, runAppRemove},
        {"news", "add", {"ja", "en", "link", "bundle", "os"}, 2, runNewsAdd},
        {"news", "remove", {}, 3, runNewsRemove},
        {"news", "clear", {"bundle"}, 2, runNewsClear},
        {"news", "list", {}, 2, runNewsList},
        {"device", "add", {"kind", "data"}, 2, runDeviceAdd},
        {"device", "remove", {"kind", "data"}, 2, runDeviceRemove},
        {"device", "list", {}, 2, runDeviceList},
        {"country", "", {}, 2, runCountry},
        {"page", "set", {"folder", "page", "lang", "title", "body", "body-file"}, 2, runPageSet},
        {"page", "remove", {"folder", "page", "lang"}, 2, runPageRemove},
        {"page", "list", {}, 2, runPageList},
    };
    return table;
}

// Needs at least one word, which runAdmin() makes sure of. The first row that fits both name and
// second word decides; later rows are not looked at.
int dispatch(HalvernStore& store, const Args& a, std::ostream& out) {
    const std::string& cmd = a.words[0];
    std::string choices;
    for (const Subcommand& s : subcommands()) {
        if (cmd != s.name) continue;
        // A row of the right name but another second word only adds to the choices. For "news foo"
        // all four news rows pass by here, and the message becomes "news add|remove|clear|list".
        if (*s.what && word(a, 1) != s.what) {
            choices += (choices.empty() ? "" : "|") + std::string(s.what);
            continue;
        }
        for (const auto& [name, value] : a.options) {
            bool known = false;
            for (const char* n : s.options) known = known || name == n;
            if (!known) throw UsageError{"unknown option --" + name};
        }
        // Catches too few words as well as too many: "country" alone has 1 where the row wants 2.
        if (a.words.size() != s.words) throw UsageError{"unexpected arguments"};
        s.run(store, a, out);
        return 0;
    }
    // Choices were gathered, so the command exists and only its second word is missing or wrong.
    if (!choices.empty()) throw UsageError{cmd + " " + choices};
    throw UsageError{"unknown subcommand " + logSafe(cmd)};
}

}  // namespace

void printAdminUsage(std::ostream& out) {
    out << "usage: halvern-server admin [--db FILE|postgresql://...] [--create] SUBCOMMAND ...\n"
           "  show\n"
           "  maintenance on|off [--bundle B]        without --bundle: the maker-wide switch\n"
           "  version --platform android|ios --version X.Y.Z [--bundle B]\n"
           "  app add --bundle B [--android-id ID] [--ios-id ID] [--version X.Y.Z]\n"
           "  app set --bundle B [--android-id ID] [--android-ver X.Y.Z] [--ios-id ID]\n"
           "          [--ios-ver X.Y.Z] [--review-ver X.Y.Z]\n"
           "  app remove --bundle B\n"
           "  news add [--ja TEXT] [--en TEXT] [--link URL] [--bundle B|All] [--os Android|iOS|All]\n"
           "  news list | news remove ID | news clear [--bundle B]\n"
           "  device add|remove --kind iPadModel|iPhoneSize --data D | device list\n"
           "  country XX | country none\n"
           "  page set --folder F --page P --lang ja|en --title T (--body HTML | --body-file FILE)\n"
           "  page remove --folder F --page P [--lang ja|en] | page list\n"
           "B defaults to "
        << kSeedBundle << "; FILE defaults to halvern-server.db.\n"
           "A database that does not exist yet is made (and seeded) only with --create.\n";
}

// Returns 0 when done, 1 when the command was refused or failed, and 2 when it was put wrongly.
// Results go to `out`, complaints to `err`.
int runAdmin(const std::vector<std::string>& raw, std::ostream& out, std::ostream& err) {
    Args a;
    try {
        a = splitArgs(raw);
    } catch (const UsageError& e) {
        err << "admin: " << e.message << "\n";
        printAdminUsage(err);
        return 2;
    }
    std::string dbPath = a.opt("db").value_or("halvern-server.db");
    const bool create = a.opt("create").has_value();
    // Both concern the opening of the store and are in no row of the table; left in, dispatch()
    // would call them unknown.
    a.options.erase("db");
    a.options.erase("create");
    // Answered before the store is opened, so help needs no database. Asked for, the usage goes to
    // `out` with 0; with no command at all it goes to `err` with 2.
    if (a.words.empty() || a.words[0] == "help") {
        printAdminUsage(a.words.empty() ? err : out);
        return a.words.empty() ? 2 : 0;
    }
    try {
        // A mistyped name must not quietly become a new, freshly seeded database.
        HalvernStore store(dbPath, create ? HalvernStore::Open::CreateIfMissing : HalvernStore::Open::MustExist,
                           kAdminStoreOptions);
        // The store is open before the command is looked up, so if the database is missing, that
        // is what gets reported, even when the subcommand is mistyped too.
        return dispatch(store, a, out);
    } catch (const UsageError& e) {
        err << "admin: " << e.message << "\n";
        printAdminUsage(err);
        return 2;
    } catch (const Refused& e) {
        err << "admin: " << e.message << "\n";
        return 1;
    } catch (const DbMissing& e) {
        // Handled ahead of the general case below so that the hint about --create can be added.
        err << "admin: " << e.what() << " (add --create to make a new one)\n";
        return 1;
    } catch (const std::exception& e) {
        err << "admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace halvern
