#include "traces/raster_pool.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::desk::traces {
namespace {

// A row has a handful of layers and bands: more threads than that only wait, and the machine
// is shared with the rest of the program.
constexpr unsigned kMostThreads = 7;
// A row's layers and then its bands arrive a moment apart: a worker that just finished watches
// for the next batch this long before it sleeps, since waking a sleeping thread on a busy
// machine can take longer than the batch.
constexpr auto kSpin = std::chrono::microseconds(300);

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

void RasterPool::drain(Batch& batch) {
    for (;;) {
        const std::size_t index = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= batch.count)
            return;
        (*batch.work)(index);
        batch.done.fetch_add(1, std::memory_order_release);
    }
}

void RasterPool::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0)
        return;
    std::unique_lock batch_lock(batch_mutex_, std::try_to_lock);
    if (count == 1 || threads_.empty() || !batch_lock.owns_lock()) {
        for (std::size_t k = 0; k < count; ++k)
            work(k);
        return;
    }
    Batch batch;
    batch.work = &work;
    batch.count = count;
    {
        std::lock_guard lock(mutex_);
        current_ = &batch;
        ++generation_;
        published_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    drain(batch);
    std::unique_lock lock(mutex_);
    // Workers that took the batch may still be inside a call: the batch lives until they leave.
    finished_.wait(
        lock, [&] { return batch.done.load(std::memory_order_acquire) == count && active_ == 0; });
    current_ = nullptr;
}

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
        published_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_one();
    return task;
}

void RasterPool::finish(RasterTask& task) {
    task.work_();
    task.work_ = nullptr;
    task.finished_.store(true, std::memory_order_release);
}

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
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] {
            return stopping_ || (current_ && generation_ != seen) || !queue_.empty();
        });
        // A batch first: it belongs to a task already under way. Queued tasks are run even
        // when stopping, since someone may wait for them.
        if (!(current_ && generation_ != seen)) {
            if (queue_.empty())
                return;  // stopping
            RasterTaskHandle task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            finish(*task);
            lock.lock();
            finished_.notify_all();
            continue;
        }
        seen = generation_;
        const std::uint64_t published = published_.load(std::memory_order_relaxed);
        Batch* batch = current_;
        ++active_;
        lock.unlock();
        drain(*batch);
        lock.lock();
        --active_;
        finished_.notify_all();
        lock.unlock();
        spin_for_next(published);
        lock.lock();
    }
}

bool RasterPool::spin_for_next(std::uint64_t seen) const {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (std::chrono::steady_clock::now() < until) {
        for (int k = 0; k < 64; ++k)
            if (published_.load(std::memory_order_acquire) != seen)
                return true;
        std::this_thread::yield();
    }
    return false;
}

}  // namespace kelvanor::desk::traces
