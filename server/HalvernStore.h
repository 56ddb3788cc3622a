// The server's data: switches, app rows, device entries, news notices, pages
// and the country answer, in one SQLite file or one PostgreSQL database. Safe
// to share between the request threads; other processes (the admin command,
// other servers on the same PostgreSQL) may write at the same time and the
// next request sees their change: nothing is cached.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SqlDb.h"

namespace halvern {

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

class HalvernStore {
public:
    enum class Open { CreateIfMissing, MustExist };
    // Opens the database: a SQLite file, or a postgresql:// address. A new one
    // gets its tables and the seed; with MustExist a missing file (or a
    // PostgreSQL database without the tables) throws DbMissing instead.
    explicit HalvernStore(const std::string& name, Open open = Open::CreateIfMissing);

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

    // The database answers a query; false with the reason otherwise.
    bool healthy(std::string* why);
    // Folds the write-ahead log into the main file, for a clean stop.
    void checkpoint();

    // Number of rows per table, for `show` and for tests that check nothing was lost.
    int64_t countRows(const std::string& table);

private:
    void createAndSeed();
    std::string setting(const char* key);
    void putSetting(const char* key, const std::string& value);

    std::mutex mutex_;
    std::unique_ptr<SqlDb> db_;
};

}  // namespace halvern
