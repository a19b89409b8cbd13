/*
 * Spreads a series of steps over threads that live as long as the team. begin publishes a step
 * under mutex_ and raises step_, which wakes the threads in serve; they draw indices in
 * take_pieces, and finishing the last piece wakes wait. Each start needs its wait before the next
 * start, because all steps share one set of counters and one stored function.
 */
#include "util/worker_team.hpp"

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {

WorkerTeam::WorkerTeam(std::size_t pieces) {
    const std::size_t threads = parallel_worker_count(pieces);
    for (std::size_t t = 1; t < threads; ++t) {
        threads_.emplace_back([this] { serve(); });
    }
}

WorkerTeam::~WorkerTeam() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

// Takes pieces of the current step until none is left; called with the
// mutex free.
void WorkerTeam::take_pieces() {
    std::unique_lock lock(mutex_);
    while (next_ < count_) {
        const std::size_t i = next_++;
        lock.unlock();
        (*work_)(i);
        lock.lock();
        if (--unfinished_ == 0) {
            changed_.notify_all();
        }
    }
}

void WorkerTeam::serve() {
    std::size_t seen = 0;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // Comparing step numbers catches a step that began before this thread came to wait,
            // when the notification itself would have been missed.
            changed_.wait(lock, [&] { return stopping_ || step_ != seen; });
            if (stopping_) {
                return;
            }
            seen = step_;
        }
        take_pieces();
    }
}

void WorkerTeam::begin(const std::function<void(std::size_t)>* work, std::size_t count) {
    {
        std::lock_guard lock(mutex_);
        work_ = work;
        count_ = count;
        next_ = 0;
        unfinished_ = count;
        ++step_;
    }
    changed_.notify_all();
}

void WorkerTeam::start(std::size_t count, std::function<void(std::size_t)> work) {
    // Kept in a member because the threads go on calling it after start has returned.
    started_work_ = std::move(work);
    begin(&started_work_, count);
    if (threads_.empty()) {
        take_pieces();
    }
}

void WorkerTeam::wait() {
    std::unique_lock lock(mutex_);
    // Finished pieces count here, not drawn ones: next_ reaches count_ while the last pieces are
    // still running.
    changed_.wait(lock, [&] { return unfinished_ == 0; });
    work_ = nullptr;
    count_ = 0;
}

}  // namespace kelvanor::telemetry
