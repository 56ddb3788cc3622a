// The one way the store talks to its database, SQLite or PostgreSQL. Values
// reach SQL only as bound parameters ($1, $2, ... in the text); there is
// deliberately no way to splice text into a statement.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvern {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database named does not exist and was not to be made.
class DbMissing : public DbError {
public:
    using DbError::DbError;
};

// The database did not answer before the call's deadline (a stalled server, a lost
// network): the connection is given up, not waited on.
class DbTimeout : public DbError {
public:
    using DbError::DbError;
};

using DbClock = std::chrono::steady_clock;

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

struct SqlRows {
    std::vector<std::vector<std::optional<std::string>>> rows;
    int64_t affected = 0;  // rows changed by INSERT, UPDATE or DELETE

    bool empty() const { return rows.empty(); }
    std::string text(size_t row, size_t col) const { return rows[row][col].value_or(""); }
    int64_t integer(size_t row, size_t col) const {
        const auto& v = rows[row][col];
        return v ? std::stoll(*v) : 0;
    }
    bool isNull(size_t row, size_t col) const { return !rows[row][col].has_value(); }
};

class SqlDb {
public:
    enum class Kind { Sqlite, Postgres };
    virtual ~SqlDb() = default;
    virtual Kind kind() const = 0;
    // Every call from now on must be answered by then, or throws DbTimeout
    // (PostgreSQL; a local SQLite file is not waited on across a network).
    virtual void setDeadline(DbClock::time_point) {}
    // The connection cannot be used again (it was given up after a time-out or lost).
    virtual bool broken() const { return false; }
    // A number that changes whenever another connection commits a change (SQLite);
    // nothing where changes are announced instead (PostgreSQL: see ChangeListener).
    virtual std::optional<int64_t> dataVersion() { return std::nullopt; }
    // Tells the other servers on this database that its data changed.
    virtual void announceChange() {}
    // One statement with its parameters; every row read as text.
    virtual SqlRows run(const char* sql, const std::vector<SqlValue>& params = {}) = 0;
    // Fixed text of one or more statements (schema, transaction control).
    virtual void script(const char* sql) = 0;
    // A write transaction that holds off other writers from its start, so two
    // processes making a new database seed it once.
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the store's tables are there yet.
    virtual bool hasSchema() = 0;
    // Folds the write-ahead log into the main file (SQLite); nothing elsewhere.
    virtual void checkpoint() {}
};

// "postgresql://..." or "postgres://..." names a PostgreSQL database; anything else a SQLite file.
bool isPostgresUrl(std::string_view name);

// Throws DbMissing when the file does not exist and create is false.
std::unique_ptr<SqlDb> openSqlite(const std::string& path, bool create);

// How long PostgreSQL may take. Each connection also gets a statement_timeout and a
// lock_timeout below the call's deadline, so that the server itself ends a statement
// stuck on a lock and the connection stays usable.
struct PgTimeouts {
    double callSeconds = 10;
};
// Connecting must be done by the deadline, or DbTimeout.
std::unique_ptr<SqlDb> openPostgres(const std::string& url, PgTimeouts timeouts = {},
                                    DbClock::time_point deadline = DbClock::now() + std::chrono::seconds(10));

inline std::unique_ptr<SqlDb> openDatabase(const std::string& name, bool create) {
    return isPostgresUrl(name) ? openPostgres(name) : openSqlite(name, create);
}

// Calls onChange (from a thread of its own) whenever any process announces a change to
// the PostgreSQL database at url (SqlDb::announceChange), and also each time it has
// connected again after losing its connection, since announcements may have been missed
// while it was away. It listens before the constructor returns when it can.
class ChangeListener {
public:
    virtual ~ChangeListener() = default;
};
std::unique_ptr<ChangeListener> listenForChanges(const std::string& url, PgTimeouts timeouts,
                                                 std::function<void()> onChange);

class WriteTransaction {
public:
    explicit WriteTransaction(SqlDb& db) : db_(db) { db_.beginWrite(); }
    ~WriteTransaction() {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        db_.commit();
        done_ = true;
    }

private:
    SqlDb& db_;
    bool done_ = false;
};

}  // namespace halvern
