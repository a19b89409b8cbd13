#include <algorithm>

#include "kelvanor-platform/usable_cpus.hpp"
#include "ui-framework/executor.hpp"

namespace kui {

BackgroundExecutor::BackgroundExecutor(ForegroundExecutor& foreground, unsigned threads,
                                       BackgroundTimers timers)
    : foreground_(foreground), timer_driving_(timers) {
    if (threads == 0)
        threads = std::clamp(kelvanor::platform::usable_cpu_count() / 2, 2u, 8u);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { worker_loop(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    std::multimap<Instant, std::function<void()>> unrun;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        unrun.swap(timers_);
    }
    ready_.notify_all();
    timer_changed_.notify_all();
    if (timer_thread_.joinable())
        timer_thread_.join();
    for (auto& t : threads_)
        t.join();
    // Dropped outside the lock: what a timer held may hand work to the executor as it goes.
    unrun.clear();
}

void BackgroundExecutor::run(std::function<void()> work) {
    submit(std::move(work));
}

void BackgroundExecutor::run_after(Duration delay, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // A pool job setting a timer while the executor stops would start a timer thread that
        // no one joins; such a timer could never run anyway, and `work` goes after the lock.
        if (stopping_)
            return;
        timers_.emplace(foreground_.clock().now() + delay, std::move(work));
        timer_news_ = true;
        if (timer_driving_ == BackgroundTimers::own_thread && !timer_thread_.joinable())
            timer_thread_ = std::thread([this] { timer_loop(); });
    }
    timer_changed_.notify_one();
}

std::optional<Instant> BackgroundExecutor::next_deadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first;
}

void BackgroundExecutor::run_due_timers() {
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        queued = queue_due_timers();
    }
    if (queued)
        ready_.notify_all();
}

bool BackgroundExecutor::queue_due_timers() {
    const Instant now = foreground_.clock().now();
    bool queued = false;
    while (!timers_.empty() && timers_.begin()->first <= now) {
        jobs_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
        ++in_flight_;
        queued = true;
    }
    return queued;
}

// Hands what is due to the pool threads, then sleeps until the earliest deadline, or until a
// timer is set meanwhile (it may be earlier).
void BackgroundExecutor::timer_loop() {
    for (;;) {
        run_due_timers();
        const std::optional<Instant> next = next_deadline();
        std::unique_lock lock(mutex_);
        const auto news = [this] { return stopping_ || timer_news_; };
        if (next)
            timer_changed_.wait_until(lock, *next, news);
        else
            timer_changed_.wait(lock, news);
        if (stopping_)
            return;
        timer_news_ = false;
    }
}

std::size_t BackgroundExecutor::in_flight() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
}

void BackgroundExecutor::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++in_flight_;
    }
    ready_.notify_one();
}

void BackgroundExecutor::worker_loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        // Counted down only after the job posted its result and let go of what it held, so a
        // waiter never sees neither, and a parked app holds nothing of the jobs it ran.
        job = nullptr;
        std::lock_guard lock(mutex_);
        --in_flight_;
    }
}

}  // namespace kui
