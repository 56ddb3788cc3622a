// The one way the store talks to its database, SQLite or PostgreSQL. Values
// reach SQL only as bound parameters ($1, $2, ... in the text); there is
// deliberately no way to splice text into a statement.
#pragma once

#include <cstdint>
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
std::unique_ptr<SqlDb> openPostgres(const std::string& url);

inline std::unique_ptr<SqlDb> openDatabase(const std::string& name, bool create) {
    return isPostgresUrl(name) ? openPostgres(name) : openSqlite(name, create);
}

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
