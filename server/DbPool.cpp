/*
 * Lends SqlDb connections under one mutex. acquire takes an idle one, opens one while opened_ is
 * below max_, or waits on freed_ until a connection or a slot comes back. release puts a working
 * connection back in idle_ and reads the outcome: an answer or an error ends a stall, a time-out
 * starts one.
 */
#include "DbPool.h"

namespace halvern {

// At least one: with a limit of 0 nothing could be opened and acquire would only wait out its
// deadline.
DbPool::DbPool(Opener open, size_t maxConnections) : open_(std::move(open)), max_(std::max<size_t>(1, maxConnections)) {}

DbPool::~DbPool() = default;

DbPool::Lease DbPool::acquire(DbClock::time_point deadline) {
    std::unique_lock lock(mutex_);
    Lease lease;
    if (stalled_) {
        if (probing_ || DbClock::now() < nextProbe_) {
            ++timeouts_;
            throw DbTimeout("database not answering");
        }
        probing_ = true;
        lease.probe = true;
    }
    // A probe that ends without a lease never reaches release, so probing_ is cleared here; left
    // set, it would keep later callers out of a stalled database.
    auto giveUp = [&] {
        if (lease.probe) probing_ = false;
    };
    for (;;) {
        if (!idle_.empty()) {
            lease.db = std::move(idle_.back());
            idle_.pop_back();
            ++calls_;
            return lease;
        }
        if (opened_ < max_) {
            // The slot is counted before the lock is dropped, so that callers arriving during a
            // slow open_ cannot pass max_. Both failure paths give it back.
            ++opened_;
            lock.unlock();
            try {
                lease.db = open_(deadline);
            } catch (const DbTimeout&) {
                lock.lock();
                --opened_;
                giveUp();
                markStalled();
                ++timeouts_;
                freed_.notify_one();
                throw;
            } catch (...) {
                lock.lock();
                --opened_;
                giveUp();
                // Refused at once (a database that is down, a bad address): it did answer.
                stalled_ = false;
                ++errors_;
                freed_.notify_one();
                throw;
            }
            lock.lock();
            ++calls_;
            return lease;
        }
        // A connection or slot freed just as the time ran out is still taken.
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && opened_ >= max_) {
            giveUp();
            ++timeouts_;
            throw DbTimeout("no database connection free in time");
        }
    }
}

void DbPool::release(Lease& lease, Outcome outcome) {
    std::unique_ptr<SqlDb> db = std::move(lease.db);
    std::lock_guard lock(mutex_);
    if (lease.probe) probing_ = false;
    switch (outcome) {
        case Outcome::Answered:
            stalled_ = false;
            break;
        case Outcome::Failed:
            ++errors_;
            stalled_ = false;
            break;
        case Outcome::TimedOut:
            ++timeouts_;
            markStalled();
            break;
    }
    if (db && !db->broken()) {
        idle_.push_back(std::move(db));
    } else {
        --opened_;
    }
    freed_.notify_one();
}

void DbPool::markStalled() {
    stalled_ = true;
    nextProbe_ = DbClock::now() + kProbeInterval;
}

DbPool::Counts DbPool::counts() {
    std::lock_guard lock(mutex_);
    return {calls_, errors_, timeouts_, opened_};
}

bool DbPool::stalled() {
    std::lock_guard lock(mutex_);
    return stalled_;
}

}  // namespace halvern
