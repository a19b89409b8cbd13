#pragma once
// The foreground executor runs work and timers on the UI thread; the background executor is a
// thread pool whose results come back to the UI thread through the foreground queue.

#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "ui-framework/clock.hpp"
#include "ui-framework/task.hpp"

namespace kui {

class ForegroundExecutor {
  public:
    explicit ForegroundExecutor(const Clock& clock) : clock_(clock) {}

    // Safe from any thread.
    void post(std::function<void()> work);
    // UI thread only. Returns an id for cancel_timer.
    std::uint64_t post_after(Duration delay, std::function<void()> work);
    void cancel_timer(std::uint64_t id);
    // Called from the posting thread whenever new work arrives, so the event loop can wake.
    void set_waker(std::function<void()> waker);

    // Runs everything queued and every due timer set before the call; work posted and timers
    // set while it runs wait for the next call. Returns whether anything ran.
    bool run_ready();
    std::optional<Instant> next_deadline() const;
    bool has_queued_work() const;
    // Blocks until work is posted or `until` passes (for loops without an event system).
    void wait_for_work(std::optional<Instant> until);
    const Clock& clock() const { return clock_; }

    // Starts a coroutine on the next turn of the loop. `make` (usually a lambda whose captures the
    // coroutine uses) is kept alive with the task, and must return Task<T> when called.
    template <class F>
    auto spawn(F make) -> decltype(make()) {
        auto task = hold(std::make_shared<F>(std::move(make)));
        auto life = task.life();
        auto handle = task.handle();
        post([life, handle] {
            if (life->alive && !life->started) {
                life->started = true;
                handle.resume();
            }
        });
        return task;
    }

    struct TimerAwaiter {
        ForegroundExecutor* executor;
        Duration delay;
        bool await_ready() const { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            auto life = life_of(h);
            executor->post_after(delay, [h, life] {
                if (life->alive)
                    h.resume();
            });
        }
        void await_resume() const {}
    };
    // `co_await executor.timer(d)` resumes the awaiting task after `d` on the executor's clock.
    TimerAwaiter timer(Duration delay) { return {this, delay}; }

  private:
    // The callable lives in this frame for as long as the task it made.
    template <class F>
    static auto hold(std::shared_ptr<F> make) -> decltype((*make)()) {
        if constexpr (std::is_void_v<decltype((*make)().await_resume())>) {
            auto task = (*make)();
            co_await task;
        } else {
            // Awaited as a named value: GCC 12 destroys a temporary awaited inside co_return twice.
            auto task = (*make)();
            auto value = co_await task;
            co_return std::move(value);
        }
    }

    struct Timer {
        std::uint64_t id;
        std::function<void()> work;
    };
    using Timers = std::multimap<Instant, Timer>;
    // Called with the lock held.
    Timers::iterator first_due_timer(std::uint64_t first_later_timer);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> waker_;
    Timers timers_;
    std::uint64_t next_timer_id_ = 1;
};

// Who fires the background executor's timers: a thread of its own, waiting on a clock that moves
// with time, or the caller of `run_due_timers`, for a clock that moves only when told to.
enum class BackgroundTimers { own_thread, when_asked };

class BackgroundExecutor {
  public:
    BackgroundExecutor(ForegroundExecutor& foreground, unsigned threads = 0,
                       BackgroundTimers timers = BackgroundTimers::own_thread);
    ~BackgroundExecutor();
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // Runs `work` on a pool thread with no result (a detached background task).
    void run(std::function<void()> work);
    // Runs `work` on a pool thread once `delay` has passed on the foreground's clock, without
    // waking the UI thread. A timer counts as in flight only once it is due; one still waiting
    // when the executor is destroyed is dropped unrun.
    void run_after(Duration delay, std::function<void()> work);
    // The deadline of the earliest timer still waiting.
    std::optional<Instant> next_deadline() const;
    // Hands every due timer to the pool (with `BackgroundTimers::when_asked`, after moving the
    // clock).
    void run_due_timers();
    // Jobs submitted that have not yet handed their result to the foreground queue and let go
    // of what they held.
    std::size_t in_flight() const;

    template <class R>
    struct PoolAwaiter {
        BackgroundExecutor* pool;
        std::function<R()> work;
        std::shared_ptr<std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>> out =
            std::make_shared<std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>>();

        bool await_ready() const { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            auto life = life_of(h);
            auto result = out;
            auto& fg = pool->foreground_;
            pool->submit([work = std::move(work), result, h, life, &fg]() mutable {
                if constexpr (std::is_void_v<R>) {
                    work();
                    result->emplace(true);
                } else {
                    result->emplace(work());
                }
                // What the work holds goes here, before its waiter resumes on the UI thread.
                work = nullptr;
                fg.post([h, life] {
                    if (life->alive)
                        h.resume();
                });
            });
        }
        R await_resume() {
            if constexpr (!std::is_void_v<R>)
                return std::move(**out);
        }
    };

    // `co_await pool.compute(f)` runs f on a pool thread and resumes on the UI thread.
    template <class F>
    auto compute(F work) -> PoolAwaiter<std::invoke_result_t<F>> {
        return {this, std::function<std::invoke_result_t<F>()>(std::move(work))};
    }

    // Starts `work` on the pool now; the Task completes on the UI thread with its result.
    // Dropping the Task discards the result.
    template <class F>
    auto spawn(F work) -> Task<std::invoke_result_t<F>> {
        auto task = run_and_return(std::function<std::invoke_result_t<F>()>(std::move(work)));
        task.start();
        return task;
    }

  private:
    template <class R>
    Task<R> run_and_return(std::function<R()> work) {
        if constexpr (std::is_void_v<R>) {
            PoolAwaiter<R> awaiter{this, std::move(work)};
            co_await awaiter;
        } else {
            PoolAwaiter<R> awaiter{this, std::move(work)};
            R value = co_await awaiter;
            co_return std::move(value);
        }
    }
    void submit(std::function<void()> job);
    void worker_loop();
    void timer_loop();
    // Called with the lock held; whether any timer was due.
    bool queue_due_timers();

    ForegroundExecutor& foreground_;
    const BackgroundTimers timer_driving_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable timer_changed_;
    std::deque<std::function<void()>> jobs_;
    std::multimap<Instant, std::function<void()>> timers_;
    std::size_t in_flight_ = 0;
    bool stopping_ = false;
    // A timer was set since the timer thread last looked.
    bool timer_news_ = false;
    std::vector<std::thread> threads_;
    // Started with the first timer.
    std::thread timer_thread_;
};

}  // namespace kui
