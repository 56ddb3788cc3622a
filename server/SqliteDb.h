// Thin RAII layer over the SQLite C API. Every value reaches SQL through
// sqlite3_bind_*; there is deliberately no way to splice text into a statement.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace halvern {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Db {
public:
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Fixed statements only (schema, pragmas, transaction control).
    void exec(const char* sql);
    sqlite3* handle() const { return db_; }
    int64_t changes() const;
    int64_t lastInsertId() const;

private:
    sqlite3* db_ = nullptr;
};

class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, int64_t value);
    Stmt& bindNull(int index);

    // true while a row is available; false when done.
    bool step();
    void run();  // step to completion, for statements without rows

    std::string text(int column) const;
    int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE so an admin write and a serving read never deadlock on upgrade.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace halvern
