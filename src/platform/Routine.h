// Routines: C++20 coroutines owned by a component and resumed by the world between
// frames. A routine method looks like
//     Routine EnemyAI2() { co_await seconds(0.5); ... }
// and is started with startRoutine("EnemyAI2") (registered) or startRoutine(EnemyAI2(), "EnemyAI2").
#pragma once

#include <coroutine>
#include <functional>
#include <type_traits>
#include <string>
#include <utility>

namespace tr {

class Component;

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Until };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double wakeTime = 0;
        long long waitFrame = 0;
        std::function<bool()> until;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return bool(h_); }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
// Filled in by the world: the clock and frame counter the waits read.
double routineNow();
long long routineFrame();

// The awaiters are trivially destructible on purpose: GCC 12 can destroy the temporaries
// of a co_await expression twice, which is harmless only for objects that own nothing.
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = kind;
        p.wakeTime = routineNow() + seconds;
        p.waitFrame = routineFrame();
        p.until = nullptr;
    }
    void await_resume() const noexcept {}
};

struct UntilAwaiter {
    std::function<bool()>* pred;  // handed to the routine when it suspends
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::Until;
        p.waitFrame = routineFrame();
        p.until = std::move(*pred);
        delete pred;
        pred = nullptr;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes at the first frame at least `s` seconds later (never in the same frame).
inline detail::WaitAwaiter seconds(double s) { return {WaitKind::Seconds, s}; }
// Resumes in the next frame's routine step.
inline detail::WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0}; }
// Resumes at the end of the current frame, after tweens, before destroys and drawing.
inline detail::WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0}; }
// Resumes at the first routine step (from the next frame on) in which pred() is true.
// The predicate must be a named variable:
//     auto done = [r] { return r->isDone(); };
//     co_await until(done);
// GCC 12 destroys a capturing lambda temporary inside a co_await expression twice (a
// shared_ptr capture is released once too often), so temporaries are refused here.
template <class F>
detail::UntilAwaiter until(F& pred) {
    return detail::UntilAwaiter{new std::function<bool()>(pred)};
}
template <class F>
    requires(!std::is_lvalue_reference_v<F>)
void until(F&&) {
    static_assert(sizeof(F) == 0, "until() takes a named predicate: `auto p = [..] {..}; co_await until(p);`");
}

}  // namespace tr
