#pragma once
// A few long-lived threads that draw a plot row's layers and composite its bands beside the
// thread that asked. Starting a thread per layer per frame cost more than drawing the layer, so
// the threads wait here between frames. Besides the batches that `run` spreads and waits for,
// whole tasks can be posted and waited for later: a page's rows then rasterise side by side
// while the UI thread lays out and paints the rest of the frame.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvanor::desk::traces {

// A task posted to the pool, done once its work has returned.
class RasterTask {
  public:
    bool done() const { return finished_.load(std::memory_order_acquire); }

  private:
    friend class RasterPool;
    std::function<void()> work_;
    std::atomic<bool> finished_{false};
};
using RasterTaskHandle = std::shared_ptr<RasterTask>;

class RasterPool {
  public:
    // The pool every plot row shares, started on first use.
    static RasterPool& shared();

    explicit RasterPool(unsigned threads);
    ~RasterPool();
    RasterPool(const RasterPool&) = delete;
    RasterPool& operator=(const RasterPool&) = delete;

    // Calls work(0) ... work(count - 1), spread over the pool and the calling thread, and
    // returns when every call has returned. While another thread's batch runs, the caller does
    // its own work alone rather than wait for the pool.
    void run(std::size_t count, const std::function<void(std::size_t)>& work);

    // Queues `work` for the first free thread.
    RasterTaskHandle post(std::function<void()> work);
    // Returns once `task` is done, running queued tasks on this thread meanwhile.
    void wait(const RasterTaskHandle& task);

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  private:
    struct Batch {
        const std::function<void(std::size_t)>* work = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
    };

    static void drain(Batch& batch);
    static void finish(RasterTask& task);
    void worker_loop();

    std::mutex batch_mutex_;  // one batch at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Batch* current_ = nullptr;
    std::uint64_t generation_ = 0;
    std::deque<RasterTaskHandle> queue_;
    unsigned active_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kelvanor::desk::traces
