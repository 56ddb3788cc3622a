/*
 * Keeps the settings, apps, devices, notices and pages in one SQLite database over a single shared
 * connection. The constructor creates the tables and then fills a new database once. Methods that
 * read or change data hold mutex_ for as long as their statement lives and return copies, so no
 * caller ever holds a live row. Values are bound as parameters, and the text joined into SQL comes
 * from constants in this code. Database errors reach the caller as exceptions, except in healthy,
 * which turns them into a result.
 */
#include "HalvernStore.h"

#include "SeedPages.h"

namespace halvern {

namespace {
// seed stores this number but later checks only that the row exists, so raising it does not by
// itself change an existing database.
constexpr int kSchemaVersion = 1;

// Reads by position, so the order here must match kAppColumns. The statement must be standing on a
// row.
AppRow readApp(const Stmt& s) {
    AppRow r;
    r.bundle = s.text(0);
    r.androidId = s.text(1);
    r.androidVer = s.text(2);
    r.iosId = s.text(3);
    r.iosVer = s.text(4);
    r.reviewVer = s.text(5);
    r.maintenance = s.integer(6) != 0;
    return r;
}

Notice readNotice(const Stmt& s) {
    Notice n;
    n.id = s.integer(0);
    n.bundle = s.text(1);
    n.os = s.text(2);
    n.textJa = s.text(3);
    n.textEn = s.text(4);
    // A NULL link leaves the optional empty, which is different from a link that is an empty
    // string.
    if (!s.isNull(5)) n.link = s.text(5);
    n.createdAt = s.text(6);
    return n;
}

// These lists fix the positions that readApp and readNotice use: add new columns at the end, and
// in both places.
constexpr const char* kAppColumns = "bundle, android_id, android_ver, ios_id, ios_ver, review_ver, maintenance";
constexpr const char* kNoticeColumns = "id, bundle, os, text_ja, text_en, link, created_at";
}  // namespace

HalvernStore::HalvernStore(const std::string& path) : db_(path) {
    // WAL lets the admin command write while requests read; each request
    // starts a fresh read and so sees the latest commit.
    db_.exec("PRAGMA journal_mode=WAL");
    db_.exec("PRAGMA foreign_keys=ON");
    // seed reads the settings table, so the schema comes first. Both take mutex_ themselves, so
    // the constructor must not hold it.
    createSchema();
    seed();
}

// IF NOT EXISTS lets this run at every start, but it also means that a column added here does not
// reach a table that already exists.
void HalvernStore::createSchema() {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Other methods rely on the keys below. UNIQUE (kind, data) is what lets addDevice skip a
    // duplicate, and the primary keys of settings, apps and pages are what make INSERT OR REPLACE
    // overwrite a row instead of adding a second one.
    db_.exec(R"SQL(
CREATE TABLE IF NOT EXISTS settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS apps (
  bundle      TEXT PRIMARY KEY,
  android_id  TEXT NOT NULL,
  android_ver TEXT NOT NULL,
  ios_id      TEXT NOT NULL,
  ios_ver     TEXT NOT NULL,
  review_ver  TEXT NOT NULL,
  maintenance INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS devices (
  id   INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  data TEXT NOT NULL,
  UNIQUE (kind, data)
);
CREATE TABLE IF NOT EXISTS news (
  id         INTEGER PRIMARY KEY,
  bundle     TEXT NOT NULL,
  os         TEXT NOT NULL,
  text_ja    TEXT NOT NULL,
  text_en    TEXT NOT NULL,
  link       TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE IF NOT EXISTS pages (
  folder TEXT NOT NULL,
  name   TEXT NOT NULL,
  lang   TEXT NOT NULL,
  title  TEXT NOT NULL,
  body   TEXT NOT NULL,
  PRIMARY KEY (folder, name, lang)
);
)SQL");
    tx.commit();
}

void HalvernStore::seed() {
    {
        // This first look spares an ordinary start the write transaction. The block ends before
        // the lock is taken again because mutex_ cannot be locked twice by one thread.
        std::lock_guard lock(mutex_);
        Stmt q(db_, "SELECT value FROM settings WHERE key = 'schema_version'");
        if (q.step()) return;  // seeded before; never overwrite what the admin changed
    }
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Re-check inside the write lock: two processes may open a new file together.
    {
        Stmt q(db_, "SELECT value FROM settings WHERE key = 'schema_version'");
        // Leaves without a commit; nothing has been written at this point.
        if (q.step()) return;
    }
    auto put = [&](const char* key, const std::string& value) {
        Stmt s(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
        s.bind(1, key).bind(2, value).run();
    };
    // This row marks the database as seeded. It is committed together with everything below, so a
    // failure halfway leaves no marker and the next start seeds again.
    put("schema_version", std::to_string(kSchemaVersion));
    put("country", kSeedCountry);
    put("maintenance", "0");

    {
        Stmt s(db_,
               "INSERT INTO apps (bundle, android_id, android_ver, ios_id, ios_ver, review_ver, maintenance) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)");
        // The seed bundle fills the bundle, android_id and ios_id columns alike, and the seed
        // version fills both version columns.
        s.bind(1, kSeedBundle).bind(2, kSeedBundle).bind(3, kSeedVersion);
        s.bind(4, kSeedBundle).bind(5, kSeedVersion).bind(6, "0.0.0").run();
    }
    // The app already knows the older devices; these are the ones it learns from us.
    const char* devices[][2] = {
        {"iPadModel", "iPad8"},          {"iPadModel", "iPad13"},         {"iPadModel", "iPad14"},
        {"iPadModel", "iPad16"},         {"iPhoneSize", "1125,2436"},     {"iPhoneSize", "828,1792"},
        {"iPhoneSize", "1242,2688"},     {"iPhoneSize", "1080,2340"},     {"iPhoneSize", "1170,2532"},
        {"iPhoneSize", "1284,2778"},     {"iPhoneSize", "1080,2338"},     {"iPhoneSize", "1179,2556"},
        {"iPhoneSize", "1290,2796"},
    };
    // In a new table the ids follow the order of the list, 1 for iPad8 up to 13 for the last size,
    // and devices() returns them in that order.
    for (auto& d : devices) {
        Stmt s(db_, "INSERT OR IGNORE INTO devices (kind, data) VALUES (?1, ?2)");
        s.bind(1, d[0]).bind(2, d[1]).run();
    }
    for (const SeedPage& p : seedPages()) {
        Stmt s(db_, "INSERT OR REPLACE INTO pages (folder, name, lang, title, body) VALUES (?1, ?2, ?3, ?4, ?5)");
        s.bind(1, p.folder).bind(2, p.name).bind(3, p.lang).bind(4, p.title).bind(5, p.body).run();
    }
    tx.commit();
}

// The caller must hold mutex_. A missing key and an empty value both come back as an empty string.
std::string HalvernStore::setting(const char* key) {
    Stmt s(db_, "SELECT value FROM settings WHERE key = ?1");
    s.bind(1, key);
    return s.step() ? s.text(0) : std::string();
}

// The caller must hold mutex_ here too; locking again inside would block the thread on itself.
void HalvernStore::putSetting(const char* key, const std::string& value) {
    Stmt s(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
    s.bind(1, key).bind(2, value).run();
}

std::string HalvernStore::country() {
    std::lock_guard lock(mutex_);
    return setting("country");
}

void HalvernStore::setCountry(const std::string& code) {
    std::lock_guard lock(mutex_);
    putSetting("country", code);
}

bool HalvernStore::makerMaintenance() {
    std::lock_guard lock(mutex_);
    // Only the exact text "1" means on, so a missing row counts as off.
    return setting("maintenance") == "1";
}

void HalvernStore::setMakerMaintenance(bool on) {
    std::lock_guard lock(mutex_);
    putSetting("maintenance", on ? "1" : "0");
}

std::optional<AppRow> HalvernStore::app(const std::string& bundle) {
    std::lock_guard lock(mutex_);
    // The joined string is gone once this declaration ends, so Stmt must not keep the pointer past
    // its constructor. The same holds for the other joined queries below.
    Stmt s(db_, (std::string("SELECT ") + kAppColumns + " FROM apps WHERE bundle = ?1").c_str());
    s.bind(1, bundle);
    if (!s.step()) return std::nullopt;
    return readApp(s);
}

std::vector<AppRow> HalvernStore::apps() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string("SELECT ") + kAppColumns + " FROM apps ORDER BY bundle").c_str());
    std::vector<AppRow> out;
    while (s.step()) out.push_back(readApp(s));
    return out;
}

// Replaces the whole row, not single columns. To change one field, read the row with app(), edit
// it and pass it all back.
void HalvernStore::putApp(const AppRow& r) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT OR REPLACE INTO apps (bundle, android_id, android_ver, ios_id, ios_ver, review_ver, maintenance) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, r.bundle).bind(2, r.androidId).bind(3, r.androidVer).bind(4, r.iosId).bind(5, r.iosVer);
    s.bind(6, r.reviewVer).bind(7, int64_t{r.maintenance ? 1 : 0}).run();
}

bool HalvernStore::removeApp(const std::string& bundle) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM apps WHERE bundle = ?1");
    s.bind(1, bundle).run();
    // The count belongs to the connection, not to the statement, so it has to be read before the
    // lock is released; another thread's write would change it.
    return db_.changes() > 0;
}

std::vector<DeviceEntry> HalvernStore::devices() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, kind, data FROM devices ORDER BY id");
    std::vector<DeviceEntry> out;
    while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2)});
    return out;
}

// A pair that is already there is ignored without an error. No row changes then, and the result is
// false.
bool HalvernStore::addDevice(const std::string& kind, const std::string& data) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT OR IGNORE INTO devices (kind, data) VALUES (?1, ?2)");
    s.bind(1, kind).bind(2, data).run();
    return db_.changes() > 0;
}

bool HalvernStore::removeDevice(const std::string& kind, const std::string& data) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM devices WHERE kind = ?1 AND data = ?2");
    s.bind(1, kind).bind(2, data).run();
    return db_.changes() > 0;
}

// For bundle X and OS Y this returns the rows addressed to X/Y, X/All, All/Y and All/All, oldest
// id first; a row for X on another OS is left out. The parentheses matter because AND binds
// tighter than OR in SQL.
std::vector<Notice> HalvernStore::noticesFor(const std::string& bundle, const std::string& os) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string("SELECT ") + kNoticeColumns +
                 " FROM news WHERE (bundle = ?1 OR bundle = 'All') AND (os = ?2 OR os = 'All') ORDER BY id")
                    .c_str());
    s.bind(1, bundle).bind(2, os);
    std::vector<Notice> out;
    while (s.step()) out.push_back(readNotice(s));
    return out;
}

std::vector<Notice> HalvernStore::notices() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string("SELECT ") + kNoticeColumns + " FROM news ORDER BY id").c_str());
    std::vector<Notice> out;
    while (s.step()) out.push_back(readNotice(s));
    return out;
}

// The id and createdAt of n are not used: the table assigns both. The new id is read under the
// same lock, before another insert can replace it.
int64_t HalvernStore::addNotice(const Notice& n) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO news (bundle, os, text_ja, text_en, link) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, n.bundle).bind(2, n.os).bind(3, n.textJa).bind(4, n.textEn);
    // Binding NULL for no link is what lets readNotice tell it from an empty one.
    if (n.link)
        s.bind(5, *n.link);
    else
        s.bindNull(5);
    s.run();
    return db_.lastInsertId();
}

// The table has no AUTOINCREMENT, so when the newest notice is deleted, the next one added can get
// the same id.
bool HalvernStore::removeNotice(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM news WHERE id = ?1");
    s.bind(1, id).run();
    return db_.changes() > 0;
}

// Passing "All" deletes only the notices stored under that name; passing no bundle empties the
// table.
int64_t HalvernStore::clearNotices(const std::optional<std::string>& bundle) {
    std::lock_guard lock(mutex_);
    if (bundle) {
        Stmt s(db_, "DELETE FROM news WHERE bundle = ?1");
        s.bind(1, *bundle).run();
    } else {
        Stmt s(db_, "DELETE FROM news");
        s.run();
    }
    return db_.changes();
}

// Looks for exactly this language. Falling back to the other one is up to handlePage.
std::optional<Page> HalvernStore::page(const std::string& folder, const std::string& name, const std::string& lang) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT folder, name, lang, title, body FROM pages WHERE folder = ?1 AND name = ?2 AND lang = ?3");
    s.bind(1, folder).bind(2, name).bind(3, lang);
    if (!s.step()) return std::nullopt;
    return Page{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

std::vector<Page> HalvernStore::pages() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT folder, name, lang, title, body FROM pages ORDER BY folder, name, lang");
    std::vector<Page> out;
    while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return out;
}

void HalvernStore::putPage(const Page& p) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT OR REPLACE INTO pages (folder, name, lang, title, body) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, p.folder).bind(2, p.name).bind(3, p.lang).bind(4, p.title).bind(5, p.body).run();
}

// Without a language, every translation of the page goes. The result is the number of rows
// removed, 0 when there was no such page.
int64_t HalvernStore::removePage(const std::string& folder, const std::string& name,
                                 const std::optional<std::string>& lang) {
    std::lock_guard lock(mutex_);
    if (lang) {
        Stmt s(db_, "DELETE FROM pages WHERE folder = ?1 AND name = ?2 AND lang = ?3");
        s.bind(1, folder).bind(2, name).bind(3, *lang).run();
    } else {
        Stmt s(db_, "DELETE FROM pages WHERE folder = ?1 AND name = ?2");
        s.bind(1, folder).bind(2, name).run();
    }
    return db_.changes();
}

// Runs a real query, so a database that can no longer be read shows up here. The count itself is
// not looked at, and why is left untouched on success.
bool HalvernStore::healthy(std::string* why) {
    try {
        std::lock_guard lock(mutex_);
        Stmt s(db_, "SELECT COUNT(*) FROM settings");
        s.step();
        return true;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
}

void HalvernStore::checkpoint() {
    std::lock_guard lock(mutex_);
    // TRUNCATE copies the WAL into the database file and then cuts the WAL to zero bytes, as far
    // as other connections using the database allow it.
    db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

int64_t HalvernStore::countRows(const std::string& table) {
    // Table names cannot be bound; only our own fixed names are accepted.
    static const char* known[] = {"settings", "apps", "devices", "news", "pages"};
    for (const char* t : known) {
        if (table == t) {
            std::lock_guard lock(mutex_);
            // Joins the matching entry of the list, not the caller's string, into the SQL.
            Stmt s(db_, (std::string("SELECT COUNT(*) FROM ") + t).c_str());
            s.step();
            return s.integer(0);
        }
    }
    // An unknown name gives -1, which keeps it apart from the 0 of an empty table.
    return -1;
}

}  // namespace halvern
