#include "ui-framework/executor.hpp"

namespace kui {

void ForegroundExecutor::post(std::function<void()> work) {
    std::function<void()> waker;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        waker = waker_;
    }
    wake_.notify_all();
    if (waker)
        waker();
}

std::uint64_t ForegroundExecutor::post_after(Duration delay, std::function<void()> work) {
    std::function<void()> waker;
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = next_timer_id_++;
        timers_.emplace(clock_.now() + delay, Timer{id, std::move(work)});
        waker = waker_;
    }
    if (waker)
        waker();
    return id;
}

void ForegroundExecutor::cancel_timer(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

void ForegroundExecutor::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

// The earliest timer that is due and was set before the pass began; end() when none is.
ForegroundExecutor::Timers::iterator ForegroundExecutor::first_due_timer(
    std::uint64_t first_later_timer) {
    const Instant now = clock_.now();
    auto due = timers_.begin();
    while (due != timers_.end() && due->first <= now && due->second.id >= first_later_timer)
        ++due;
    return due != timers_.end() && due->first <= now ? due : timers_.end();
}

bool ForegroundExecutor::run_ready() {
    // A pass runs only the work queued and the timers set before it began: what they post, or
    // set without delay, waits for the next pass, so that the event loop handles its input
    // between the steps of work that steps itself one turn at a time.
    std::size_t queued = 0;
    std::uint64_t first_later_timer = 0;
    {
        std::lock_guard lock(mutex_);
        queued = queue_.size();
        first_later_timer = next_timer_id_;
    }
    bool ran = false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queued > 0) {
                work = std::move(queue_.front());
                queue_.pop_front();
                --queued;
            } else if (auto due = first_due_timer(first_later_timer); due != timers_.end()) {
                // Timers fire in deadline order, each on its own so it may post more work.
                work = std::move(due->second.work);
                timers_.erase(due);
            } else {
                break;
            }
        }
        work();
        ran = true;
    }
    return ran;
}

std::optional<Instant> ForegroundExecutor::next_deadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first;
}

bool ForegroundExecutor::has_queued_work() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void ForegroundExecutor::wait_for_work(std::optional<Instant> until) {
    std::unique_lock lock(mutex_);
    if (!queue_.empty())
        return;
    if (until) {
        wake_.wait_until(lock, *until, [&] { return !queue_.empty(); });
    } else {
        wake_.wait(lock, [&] { return !queue_.empty(); });
    }
}

}  // namespace kui
