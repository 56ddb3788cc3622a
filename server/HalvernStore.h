// The server's data: switches, app rows, device entries, news notices, pages
// and the country answer, in one SQLite file or one PostgreSQL database. Safe
// to share between the request threads; other processes (the admin command,
// other servers on the same PostgreSQL) may write at the same time.
//
// The plain reads and writes go to the database every time. The served* reads, for
// the requests, come from a cache of a second or so that is dropped at once when the
// data change: by this store, or by another process (SQLite: the file's data version,
// looked at on every read; PostgreSQL: an announcement every writer sends, which every
// server listens for). So a change is seen at once, and at the latest after the
// cache's time should an announcement be lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DbPool.h"
#include "SqlDb.h"

namespace halvern {

class Metrics;

// What a fresh database is seeded with.
inline constexpr const char* kSeedBundle = "com.halvern.tamblereversi";
inline constexpr const char* kSeedVersion = "1.0.0";
inline constexpr const char* kSeedFolder = "tamblereversi";
inline constexpr const char* kSeedCountry = "JP";
// Pages of the privacy policy live under this folder name.
inline constexpr const char* kPrivacyFolder = "privacy";
inline constexpr const char* kPrivacyPage = "index";

struct AppRow {
    std::string bundle;
    std::string androidId;
    std::string androidVer;
    std::string iosId;
    std::string iosVer;
    std::string reviewVer;
    bool maintenance = false;
};

struct DeviceEntry {
    int64_t id = 0;
    std::string kind;  // "iPadModel" or "iPhoneSize"
    std::string data;
};

struct Notice {
    int64_t id = 0;
    std::string bundle = "All";  // an app's bundle, or "All" for every app
    std::string os = "All";      // "Android", "iOS" or "All"
    std::string textJa;
    std::string textEn;
    std::optional<std::string> link;
    std::string createdAt;
};

struct Page {
    std::string folder;
    std::string name;
    std::string lang;  // "ja" or "en"
    std::string title;
    std::string body;  // HTML fragment, trusted: only the admin command writes it
};

struct StoreOptions {
    // Every call to the database must be answered within this, or it fails with
    // DbTimeout (PostgreSQL; a SQLite file waits up to its 5 s busy time-out for a writer).
    double timeoutSeconds = 1;
    // Opening, making the tables and seeding, at the start.
    double setupSeconds = 10;
    // How long the served* reads are kept at most; 0: the database every time.
    double cacheSeconds = 1;
    // Connections to PostgreSQL at most, opened as they are needed; SQLite has one.
    size_t connections = 8;
};

// The command line's settings: it waits longer and caches nothing.
inline constexpr StoreOptions kAdminStoreOptions{10, 10, 0, 1};

struct StoreStats {
    uint64_t calls = 0;     // calls on a database connection
    uint64_t errors = 0;    // of those, failed for any reason but time
    uint64_t timeouts = 0;  // not answered in time, or refused at once while the database stalls
    uint64_t cacheHits = 0;
    uint64_t cacheMisses = 0;
    uint64_t changesSeen = 0;  // times the cache was dropped for a change of the data
    size_t connections = 0;    // open now
};

// What a Property request reads.
struct PropertyData {
    bool makerMaintenance = false;
    std::optional<AppRow> app;
};

class HalvernStore {
public:
    enum class Open { CreateIfMissing, MustExist };
    // Opens the database: a SQLite file, or a postgresql:// address. A new one
    // gets its tables and the seed; with MustExist a missing file (or a
    // PostgreSQL database without the tables) throws DbMissing instead.
    explicit HalvernStore(const std::string& name, Open open = Open::CreateIfMissing, StoreOptions options = {});
    ~HalvernStore();
    HalvernStore(const HalvernStore&) = delete;
    HalvernStore& operator=(const HalvernStore&) = delete;

    // The requests' reads, cached (see above). Throw DbError, DbTimeout included.
    // *snapshot, when asked, names the reading the answer comes from: the same
    // number (unique in the process) is the same data. 0: not cached, name none.
    std::string servedCountry();
    PropertyData servedProperty(const std::string& bundle, uint64_t* snapshot = nullptr);  // "All" names no app
    std::vector<DeviceEntry> servedDevices(uint64_t* snapshot = nullptr);
    std::vector<Notice> servedNotices(const std::string& bundle, const std::string& os, uint64_t* snapshot = nullptr);
    std::optional<Page> servedPage(const std::string& folder, const std::string& name, const std::string& lang);
    // Drops what is cached, as a change of the data would.
    void dropCache();

    std::string country();  // "" means: answer with an empty body
    void setCountry(const std::string& code);

    bool makerMaintenance();
    void setMakerMaintenance(bool on);

    std::optional<AppRow> app(const std::string& bundle);
    std::vector<AppRow> apps();
    void putApp(const AppRow& row);  // insert or replace
    bool removeApp(const std::string& bundle);

    std::vector<DeviceEntry> devices();
    bool addDevice(const std::string& kind, const std::string& data);  // false when already there
    bool removeDevice(const std::string& kind, const std::string& data);

    // Notices for one app on one platform, oldest first.
    std::vector<Notice> noticesFor(const std::string& bundle, const std::string& os);
    std::vector<Notice> notices();
    int64_t addNotice(const Notice& n);
    bool removeNotice(int64_t id);
    int64_t clearNotices(const std::optional<std::string>& bundle);

    std::optional<Page> page(const std::string& folder, const std::string& name, const std::string& lang);
    std::vector<Page> pages();
    void putPage(const Page& p);
    int64_t removePage(const std::string& folder, const std::string& name, const std::optional<std::string>& lang);

    // The database answers a query; false with the reason otherwise. Within the
    // store's time-out, and at once while the database is known not to answer.
    bool healthy(std::string* why);
    // Folds the write-ahead log into the main file, for a clean stop.
    void checkpoint();

    // Number of rows per table, for `show` and for tests that check nothing was lost.
    int64_t countRows(const std::string& table);

    StoreStats stats();
    // The stats as metrics (halvern_db_*, halvern_cache_*), read at each scrape; the
    // store must outlive the metrics' last rendering.
    void publishMetrics(Metrics& metrics);

private:
    struct Cache;
    struct Pieces;
    struct VersionWatch;

    template <typename F>
    auto call(F&& f, double seconds = 0);
    // After every write: the cache here is dropped, and the other servers are told.
    void changed();
    void createAndSeed();
    void putSetting(const char* key, const std::string& value);
    // The pieces asked for, fresh from the cache or read in one statement.
    Pieces served(unsigned need);
    Pieces read(unsigned need);
    void noteOutsideChanges();

    StoreOptions options_;
    SqlDb::Kind kind_;
    DbPool pool_;
    std::unique_ptr<Cache> cache_;
    std::unique_ptr<ChangeListener> listener_;
    // SQLite: connections of their own that only ask the file's data version, a few so
    // that request threads do not queue for one.
    std::vector<std::unique_ptr<VersionWatch>> watches_;
};

}  // namespace halvern
