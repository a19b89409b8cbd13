#pragma once

#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {

// Wakes every waiting coroutine at once. A waiter first reads the generation,
// then checks its condition, then waits for a generation other than the one it
// read: a notification between its check and its wait is never lost.
// Waiters of one notifier run on single-threaded executors; notify_all may be
// called from any thread.
class Notifier {
  public:
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    void notify_all();

    // Waits until the generation differs from `seen` or the deadline passes.
    // True when notified; false at the deadline or when the wait is cancelled.
    Task<bool> wait(std::uint64_t seen, std::chrono::steady_clock::time_point deadline);

  private:
    std::mutex mutex_;
    std::atomic<std::uint64_t> generation_{0};
    std::vector<std::shared_ptr<asio::steady_timer>> waiters_;
};

}  // namespace kelvanor::application
