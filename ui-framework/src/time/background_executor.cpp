#include <algorithm>

#include "kelvanor-platform/usable_cpus.hpp"
#include "ui-framework/executor.hpp"

namespace kui {

BackgroundExecutor::BackgroundExecutor(ForegroundExecutor& foreground, unsigned threads)
    : foreground_(foreground) {
    if (threads == 0)
        threads = std::clamp(kelvanor::platform::usable_cpu_count() / 2, 2u, 8u);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { worker_loop(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void BackgroundExecutor::run(std::function<void()> work) {
    submit(std::move(work));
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
        // Counted down only after the job posted its result, so a waiter never sees neither.
        std::lock_guard lock(mutex_);
        --in_flight_;
    }
}

}  // namespace kui
