// A few connections to one database, each lent to one caller at a time and opened as
// they are needed, with a deadline on every call. While the database does not answer,
// one caller at a time tries it, twice a second at most, and the others are told at
// once: a stall costs requests a moment each, not a thread for its whole length.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "SqlDb.h"

namespace halvern {

class DbPool {
public:
    using Opener = std::function<std::unique_ptr<SqlDb>(DbClock::time_point deadline)>;

    struct Counts {
        uint64_t calls = 0;     // calls made on a connection
        uint64_t errors = 0;    // of those, failed for any other reason than time
        uint64_t timeouts = 0;  // not answered in time, or refused at once during a stall
        size_t open = 0;        // connections open now
    };

    DbPool(Opener open, size_t maxConnections);
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;

    // f(SqlDb&) on a connection of its own, answered by the deadline or DbTimeout.
    template <typename F>
    auto with(DbClock::time_point deadline, F&& f) -> std::invoke_result_t<F, SqlDb&> {
        Lease lease = acquire(deadline);
        lease.db->setDeadline(deadline);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, SqlDb&>>) {
                f(*lease.db);
                release(lease, Outcome::Answered);
            } else {
                auto result = f(*lease.db);
                release(lease, Outcome::Answered);
                return result;
            }
        } catch (const DbTimeout&) {
            release(lease, Outcome::TimedOut);
            throw;
        } catch (const DbError&) {
            release(lease, Outcome::Failed);
            throw;
        } catch (...) {
            // Not the database's fault (a bad value read back, memory): the connection is fine.
            release(lease, Outcome::Answered);
            throw;
        }
    }

    Counts counts();
    // The database has not answered lately and nobody has had an answer since.
    bool stalled();

private:
    enum class Outcome { Answered, Failed, TimedOut };
    struct Lease {
        std::unique_ptr<SqlDb> db;
        bool probe = false;  // the one call that tries a stalled database
    };

    // After a call that was not answered, the next one may try again this much later;
    // until then every call is refused at once.
    static constexpr std::chrono::milliseconds kProbeInterval{500};

    Lease acquire(DbClock::time_point deadline);
    void release(Lease& lease, Outcome outcome);
    void markStalled();

    Opener open_;
    size_t max_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqlDb>> idle_;
    size_t opened_ = 0;  // idle and lent
    bool stalled_ = false;
    bool probing_ = false;
    DbClock::time_point nextProbe_;
    uint64_t calls_ = 0;
    uint64_t errors_ = 0;
    uint64_t timeouts_ = 0;
};

}  // namespace halvern
