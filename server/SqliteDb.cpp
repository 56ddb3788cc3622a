// The SQLite side of SqlDb: one connection, statements prepared per call.
#include <sqlite3.h>
#include <sys/stat.h>

#include "SqlDb.h"

namespace halvern {

namespace {

class SqliteDb final : public SqlDb {
public:
    SqliteDb(const std::string& path, bool create) {
        struct stat st {};
        if (!create && ::stat(path.c_str(), &st) != 0)
            throw DbMissing("no database file " + path);
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbError("cannot open database " + path + ": " + msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        // The server and the admin command use the same file at the same time.
        sqlite3_busy_timeout(db_, 5000);
        // WAL lets the admin command write while requests read; each request
        // starts a fresh read and so sees the latest commit.
        try {
            script("PRAGMA journal_mode=WAL");
            script("PRAGMA foreign_keys=ON");
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteDb() override {
        sqlite3_finalize(versionStmt_);
        sqlite3_close(db_);
    }

    Kind kind() const override { return Kind::Sqlite; }

    SqlRows run(const char* sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) fail();
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{stmt};
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue;  // a parameter the statement does not use
            int rc = SQLITE_OK;
            if (auto* text = std::get_if<std::string>(&params[i])) {
                // SQLITE_TRANSIENT: SQLite copies, so the caller's buffer may go away.
                rc = sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else if (auto* number = std::get_if<int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *number);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) fail();
        }
        SqlRows out;
        const int columns = sqlite3_column_count(stmt);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail();
            auto& row = out.rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                const unsigned char* p = sqlite3_column_text(stmt, c);
                if (!p) {
                    row.emplace_back(std::nullopt);
                } else {
                    row.emplace_back(std::string(reinterpret_cast<const char*>(p),
                                                 static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
        }
        out.affected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(db_);
        return out;
    }

    void script(const char* sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw DbError(msg);
        }
    }

    // IMMEDIATE so an admin write and a serving read never deadlock on upgrade.
    void beginWrite() override { script("BEGIN IMMEDIATE"); }
    void commit() override { script("COMMIT"); }
    void rollback() override { script("ROLLBACK"); }

    bool hasSchema() override {
        return !run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", {}).empty();
    }

    void checkpoint() override { script("PRAGMA wal_checkpoint(TRUNCATE)"); }

    // Changes when another connection (the admin command, another server) commits.
    // Asked on every served request: the statement is prepared once.
    std::optional<int64_t> dataVersion() override {
        if (!versionStmt_ && sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &versionStmt_, nullptr) != SQLITE_OK)
            fail();
        const int rc = sqlite3_step(versionStmt_);
        const int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(versionStmt_, 0) : 0;
        // Reset at once: a statement left stepped would hold its read open.
        sqlite3_reset(versionStmt_);
        if (rc != SQLITE_ROW) fail();
        return version;
    }

private:
    // SQLite's own message, as it is: the log reports each distinct one once.
    [[noreturn]] void fail() { throw DbError(sqlite3_errmsg(db_)); }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* versionStmt_ = nullptr;
};

}  // namespace

bool isPostgresUrl(std::string_view name) {
    return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SqlDb> openSqlite(const std::string& path, bool create) {
    return std::make_unique<SqliteDb>(path, create);
}

}  // namespace halvern
