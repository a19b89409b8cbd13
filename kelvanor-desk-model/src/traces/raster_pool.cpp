/*
 * Runs posted closures on a small set of threads, taking them from the front of one queue. post
 * hands back a task that finish marks as done; wait blocks until that mark is set and meanwhile
 * runs queued tasks itself. The queue and the stopping flag are guarded by one mutex, which is
 * released while a task runs.
 */
#include "kelvanor-desk-model/traces/raster_pool.hpp"

#include <algorithm>

#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::desk::traces {
namespace {

// A page has a handful of rows: more threads than that only wait, and the machine is shared
// with the rest of the program.
constexpr unsigned kMostThreads = 7;
// Half the usable CPUs, kept between 1 and 7: a count of 1 is raised to 2 and gives 1 thread, 12
// give 6, and 32 give 7.
unsigned default_threads() {
    const unsigned cores = std::max(2u, platform::usable_cpu_count());
    return std::clamp(cores / 2, 1u, kMostThreads);
}

}  // namespace

RasterPool& RasterPool::shared() {
    static RasterPool pool(default_threads());
    return pool;
}

RasterPool::RasterPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned k = 0; k < threads; ++k)
        threads_.emplace_back([this] { worker_loop(); });
}

RasterPool::~RasterPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

// A pool made with no threads runs the work right here, so the returned task is already done.
RasterTaskHandle RasterPool::post(std::function<void()> work) {
    auto task = std::make_shared<RasterTask>();
    task->work_ = std::move(work);
    if (threads_.empty()) {
        finish(*task);
        return task;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(task);
    }
    wake_.notify_one();
    return task;
}

void RasterPool::finish(RasterTask& task) {
    task.work_();
    task.work_ = nullptr;
    task.finished_.store(true, std::memory_order_release);
}

// Because the waiter takes queued tasks itself, a task running on a worker can wait for one that
// is still queued without needing another free thread.
void RasterPool::wait(const RasterTaskHandle& task) {
    std::unique_lock lock(mutex_);
    while (!task->done()) {
        if (!queue_.empty()) {
            RasterTaskHandle next = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            finish(*next);
            lock.lock();
            finished_.notify_all();
            continue;
        }
        finished_.wait(lock, [&] { return task->done() || !queue_.empty(); });
    }
}

void RasterPool::worker_loop() {
    platform::set_current_thread_name("kelvanor-raster");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Queued tasks are run even when stopping, since someone may wait for them.
        if (queue_.empty())
            return;  // stopping
        RasterTaskHandle task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        finish(*task);
        lock.lock();
        finished_.notify_all();
    }
}

}  // namespace kelvanor::desk::traces
