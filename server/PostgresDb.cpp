// The PostgreSQL side of SqlDb, over libpq in its non-blocking mode: every wait on the
// server is a poll() bounded by the caller's deadline, so a stalled server or a lost
// network costs a call its deadline, never a thread without end. Every value is sent as a
// text parameter of PQsendQueryParams. A lost connection is opened again once per
// statement, so a database restart costs the requests during it, not the server.
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "SqlDb.h"

namespace halvern {

namespace {

using Clock = DbClock;

// Any fixed number: the lock that lets one process at a time make and seed the tables.
constexpr int64_t kSchemaLock = 0x48616c76;
// Where the servers and the admin command tell each other that the data changed.
constexpr const char* kChangeChannel = "halvern_changed";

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

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

int msUntil(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Until fd is ready for reading or writing as asked, or the deadline; false when the
// deadline came first. An error on the socket counts as ready: libpq then reports it.
bool waitFor(int fd, bool read, bool write, Clock::time_point deadline) {
    if (fd < 0) return true;
    pollfd p{fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    for (;;) {
        int n = ::poll(&p, 1, msUntil(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

// Opens a connection without blocking past the deadline (but for a host name's look-up,
// which libpq does in the first step; an address in hostaddr avoids even that).
PGconn* connectBy(const std::string& url, Clock::time_point deadline) {
    // Ours come first: the address's own parameters are read after them and win.
    // Keepalives find a dead peer of a connection that waits idle in the pool.
    const char* keys[] = {"keepalives",       "keepalives_idle",  "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "application_name", "dbname",              nullptr};
    const char* values[] = {"1", "10", "5", "3", "10000", "halvern-server", url.c_str(), nullptr};
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    if (!conn) throw DbError("cannot connect to PostgreSQL: out of memory");
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    if (PQstatus(conn) == CONNECTION_BAD) state = PGRES_POLLING_FAILED;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            std::string msg = trimmed(PQerrorMessage(conn));
            PQfinish(conn);
            throw DbError("cannot connect to PostgreSQL: " + msg);
        }
        if (!waitFor(PQsocket(conn), state == PGRES_POLLING_READING, state == PGRES_POLLING_WRITING, deadline)) {
            PQfinish(conn);
            throw DbTimeout("PostgreSQL did not answer in time (connecting)");
        }
        state = PQconnectPoll(conn);
    }
    // From here on nothing waits inside libpq: a full send buffer is our poll's business.
    PQsetnonblocking(conn, 1);
    // Notices ("relation already exists, skipping") are not errors; keep them off stderr.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
}

bool failed(PGresult* r) {
    ExecStatusType status = PQresultStatus(r);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
}

// The connection went away under a statement.
struct Lost {
    std::string why;
};

class PostgresDb final : public SqlDb {
public:
    PostgresDb(const std::string& url, PgTimeouts timeouts, Clock::time_point deadline)
        : url_(url), timeouts_(timeouts), deadline_(deadline) {
        open();
    }
    ~PostgresDb() override { close(); }

    Kind kind() const override { return Kind::Postgres; }
    void setDeadline(Clock::time_point deadline) override { deadline_ = deadline; }
    bool broken() const override { return conn_ == nullptr; }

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
            return PQsendQueryParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(), nullptr,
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
        PgResult res(execute([&] { return PQsendQuery(conn_, sql); }));
    }

    void beginWrite() override {
        script("BEGIN");
        inTransaction_ = true;
        // A transaction may wait on another's lock (two instances seeding at once): the
        // server ends that wait at our deadline, not the connection's shorter default.
        const std::string left = std::to_string(std::max(1, msUntil(deadline_)));
        run("SELECT set_config('statement_timeout', $1, true), set_config('lock_timeout', $1, true)", {left});
        run("SELECT pg_advisory_xact_lock($1)", {kSchemaLock});
    }
    void commit() override {
        inTransaction_ = false;
        if (!conn_) throw DbError("PostgreSQL connection lost before the commit");
        script("COMMIT");
    }
    void rollback() override {
        inTransaction_ = false;
        // A connection given up has no transaction left to roll back.
        if (conn_) script("ROLLBACK");
    }

    bool hasSchema() override {
        // to_regclass follows the connection's search_path, as the queries do.
        return !run("SELECT 1 WHERE to_regclass('settings') IS NOT NULL", {}).empty();
    }

    // The schema as the payload: one database may hold several sets of our tables, and a
    // change to one is nothing to the servers of another.
    void announceChange() override {
        run("SELECT pg_notify($1, current_schema())", {std::string(kChangeChannel)});
    }

    // For the listener: the connection's socket, and whether announcements have come
    // (reads what has arrived without waiting); throws Lost when the connection is gone.
    int socket() const { return conn_ ? PQsocket(conn_) : -1; }
    bool takeAnnouncements(const std::string& schema) {
        if (!PQconsumeInput(conn_)) throw Lost{trimmed(PQerrorMessage(conn_))};
        bool any = false;
        while (PGnotify* note = PQnotifies(conn_)) {
            // An empty payload names no schema: taken as ours.
            if (!note->extra || !*note->extra || schema == note->extra) any = true;
            PQfreemem(note);
        }
        return any;
    }

private:
    void open() {
        conn_ = connectBy(url_, deadline_);
        // Below our own deadline, so that a statement stuck on a lock or running long is
        // ended by the server and the connection can go on being used.
        const double ms = timeouts_.callSeconds * 1000;
        const std::string set = "SET statement_timeout = " + std::to_string(static_cast<long>(ms * 0.8)) +
                                "; SET lock_timeout = " + std::to_string(static_cast<long>(ms * 0.5));
        try {
            PgResult res(exchange([&] { return PQsendQuery(conn_, set.c_str()); }));
            if (failed(res.get())) throw DbError(trimmed(PQresultErrorMessage(res.get())));
        } catch (const Lost& lost) {
            close();
            throw DbError("PostgreSQL connection lost: " + lost.why);
        } catch (...) {
            close();
            throw;
        }
    }

    void close() {
        // Non-blocking: the goodbye is sent if the socket takes it, and never waited on.
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
    }

    [[noreturn]] void timedOut() {
        close();
        throw DbTimeout("PostgreSQL did not answer in time");
    }

    // Sends one statement and reads its result by the deadline: the first error, else the
    // last result. Throws Lost when the connection fails, DbTimeout at the deadline.
    template <typename Send>
    PGresult* exchange(Send send) {
        if (!send()) throw Lost{trimmed(PQerrorMessage(conn_))};
        for (;;) {
            int pending = PQflush(conn_);
            if (pending == 0) break;
            if (pending < 0) throw Lost{trimmed(PQerrorMessage(conn_))};
            if (!waitFor(PQsocket(conn_), true, true, deadline_)) timedOut();
            // The server may be answering while we still send; take that in as the manual says.
            if (!PQconsumeInput(conn_)) throw Lost{trimmed(PQerrorMessage(conn_))};
        }
        PGresult* kept = nullptr;
        try {
            for (;;) {
                while (PQisBusy(conn_)) {
                    if (!waitFor(PQsocket(conn_), true, false, deadline_)) timedOut();
                    if (!PQconsumeInput(conn_)) throw Lost{trimmed(PQerrorMessage(conn_))};
                }
                PGresult* r = PQgetResult(conn_);
                if (!r) break;
                if (!kept) {
                    kept = r;
                } else if (failed(kept)) {
                    PQclear(r);
                } else {
                    PQclear(kept);
                    kept = r;
                }
            }
        } catch (...) {
            PQclear(kept);
            throw;
        }
        if (PQstatus(conn_) == CONNECTION_BAD) {
            std::string why = kept ? PQresultErrorMessage(kept) : PQerrorMessage(conn_);
            PQclear(kept);
            throw Lost{trimmed(why)};
        }
        if (!kept) throw Lost{"no result"};
        return kept;
    }

    template <typename Send>
    PGresult* execute(Send send) {
        PGresult* r = nullptr;
        try {
            // A connection given up earlier (a time-out, a loss) is opened anew first.
            bool fresh = false;
            if (!conn_) {
                if (inTransaction_) throw Lost{"connection given up inside a transaction"};
                open();
                fresh = true;
            }
            try {
                r = exchange(send);
            } catch (const Lost&) {
                // A connection lost outside a transaction is opened again and the statement
                // sent once more; inside one, the transaction is gone and the caller must know.
                close();
                if (fresh || inTransaction_) throw;
                open();
                r = exchange(send);
            }
        } catch (const Lost& lost) {
            close();
            throw DbError("PostgreSQL connection lost: " + lost.why);
        }
        if (failed(r)) {
            std::string msg = PQresultErrorMessage(r);
            PQclear(r);
            throw DbError(trimmed(msg));
        }
        return r;
    }

    std::string url_;
    PgTimeouts timeouts_;
    Clock::time_point deadline_;
    PGconn* conn_ = nullptr;
    bool inTransaction_ = false;
};

// One connection that LISTENs, on a thread of its own that sleeps in poll() until an
// announcement arrives or it is told to stop.
class PgListener final : public ChangeListener {
public:
    PgListener(std::string url, PgTimeouts timeouts, std::function<void()> onChange)
        : url_(std::move(url)), timeouts_(timeouts), onChange_(std::move(onChange)) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw DbError("cannot make an eventfd for the change listener");
        // Listening before the first read, so that no change can fall between the two;
        // should it fail, the thread keeps trying, and drops the cache when it gets there.
        connect();
        // The process's signals (SIGTERM above all) are for the thread that waits on them.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        thread_ = std::thread([this] { loop(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~PgListener() override {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
        db_.reset();
        ::close(wake_);
    }

private:
    // Sleeps up to ms, or until told to stop; true when told.
    bool sleep(int ms) {
        pollfd p{wake_, POLLIN, 0};
        while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
        }
        return p.revents != 0;
    }

    bool connect() {
        try {
            auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(timeouts_.callSeconds));
            db_ = std::make_unique<PostgresDb>(url_, timeouts_, deadline);
            db_->script((std::string("LISTEN ") + kChangeChannel).c_str());
            schema_ = db_->run("SELECT current_schema()", {}).text(0, 0);
            return true;
        } catch (const DbError&) {
            db_.reset();
            return false;
        }
    }

    void loop() {
        for (;;) {
            if (!db_) {
                if (!connect()) {
                    if (sleep(1000)) return;
                    continue;
                }
                // Whatever was announced while we were away is lost: count it as a change.
                onChange_();
            }
            pollfd fds[2] = {{db_->socket(), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                db_.reset();
                continue;
            }
            if (fds[1].revents) return;
            try {
                if (db_->takeAnnouncements(schema_)) onChange_();
            } catch (const Lost&) {
                db_.reset();
                onChange_();
            }
        }
    }

    std::string url_;
    PgTimeouts timeouts_;
    std::function<void()> onChange_;
    std::unique_ptr<PostgresDb> db_;
    std::string schema_;  // whose announcements are ours
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<SqlDb> openPostgres(const std::string& url, PgTimeouts timeouts, DbClock::time_point deadline) {
    return std::make_unique<PostgresDb>(url, timeouts, deadline);
}

std::unique_ptr<ChangeListener> listenForChanges(const std::string& url, PgTimeouts timeouts,
                                                 std::function<void()> onChange) {
    return std::make_unique<PgListener>(url, timeouts, std::move(onChange));
}

}  // namespace halvern
