// The PostgreSQL side of SqlDb, over libpq: one connection, every value sent as
// a text parameter of PQexecParams. A lost connection is opened again once per
// statement, so a database restart costs the requests during it, not the server.
#include <libpq-fe.h>

#include "SqlDb.h"

namespace halvern {

namespace {

// Any fixed number: the lock that lets one process at a time make and seed the tables.
constexpr int64_t kSchemaLock = 0x48616c76;

class PgResult {
public:
    explicit PgResult(PGresult* r) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return r_; }

private:
    PGresult* r_;
};

class PostgresDb final : public SqlDb {
public:
    explicit PostgresDb(const std::string& url) : url_(url) {
        conn_ = PQconnectdb(url.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw DbError("cannot connect to PostgreSQL: " + trimmed(msg));
        }
        quiet();
    }
    ~PostgresDb() override { PQfinish(conn_); }

    Kind kind() const override { return Kind::Postgres; }

    SqlRows run(const char* sql, const std::vector<SqlValue>& params) override {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (auto* text = std::get_if<std::string>(&params[i])) {
                texts[i] = *text;
                values[i] = texts[i].c_str();
            } else if (auto* number = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            }
        }
        PgResult res(execute([&] {
            return PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                                nullptr, 0);
        }));
        SqlRows out;
        const int rows = PQntuples(res.get());
        const int cols = PQnfields(res.get());
        out.rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            auto& row = out.rows.emplace_back();
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(res.get(), r, c)) {
                    row.emplace_back(std::nullopt);
                } else {
                    row.emplace_back(std::string(PQgetvalue(res.get(), r, c),
                                                 static_cast<size_t>(PQgetlength(res.get(), r, c))));
                }
            }
        }
        const char* affected = PQcmdTuples(res.get());
        out.affected = affected && *affected ? std::stoll(affected) : 0;
        return out;
    }

    void script(const char* sql) override {
        PgResult res(execute([&] { return PQexec(conn_, sql); }));
    }

    void beginWrite() override {
        script("BEGIN");
        inTransaction_ = true;
        run("SELECT pg_advisory_xact_lock($1)", {kSchemaLock});
    }
    void commit() override {
        inTransaction_ = false;
        script("COMMIT");
    }
    void rollback() override {
        inTransaction_ = false;
        script("ROLLBACK");
    }

    bool hasSchema() override {
        // to_regclass follows the connection's search_path, as the queries do.
        return !run("SELECT 1 WHERE to_regclass('settings') IS NOT NULL", {}).empty();
    }

private:
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    void quiet() {
        // Notices ("relation already exists, skipping") are not errors; keep them off stderr.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }

    template <typename Exec>
    PGresult* execute(Exec exec) {
        PGresult* r = exec();
        // A connection lost outside a transaction is opened again and the statement
        // sent once more; inside one, the transaction is gone and the caller must know.
        if (PQstatus(conn_) == CONNECTION_BAD && !inTransaction_) {
            PQclear(r);
            PQreset(conn_);
            if (PQstatus(conn_) != CONNECTION_OK)
                throw DbError("PostgreSQL connection lost: " + trimmed(PQerrorMessage(conn_)));
            quiet();
            r = exec();
        }
        ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
            PQclear(r);
            throw DbError(trimmed(msg));
        }
        return r;
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    bool inTransaction_ = false;
};

}  // namespace

std::unique_ptr<SqlDb> openPostgres(const std::string& url) { return std::make_unique<PostgresDb>(url); }

}  // namespace halvern
