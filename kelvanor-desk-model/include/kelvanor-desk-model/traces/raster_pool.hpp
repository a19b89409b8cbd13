#pragma once
// A few long-lived threads that rasterise plot rows: a page's rows are posted as tasks and
// rasterise side by side while the UI thread lays out and paints the rest of the frame, which
// then waits for them. Starting a thread per row per frame cost more than drawing the row, so
// the threads wait here between frames.

#include <atomic>
#include <condition_variable>
#include <cstddef>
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

    // Queues `work` for the first free thread.
    RasterTaskHandle post(std::function<void()> work);
    // Returns once `task` is done, running queued tasks on this thread meanwhile.
    void wait(const RasterTaskHandle& task);

  private:
    static void finish(RasterTask& task);
    void worker_loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<RasterTaskHandle> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kelvanor::desk::traces
