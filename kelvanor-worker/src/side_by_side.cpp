#include "side_by_side.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kelvanor-platform/usable_cpus.hpp"
#include "kelvanor-worker/execution_time.hpp"

namespace kelvanor::worker {
namespace {

// The tasks and what the threads that take them share.
class TaskQueue {
  public:
    TaskQueue(std::size_t count, const std::function<void(std::size_t)>& task)
        : count_(count), task_(task) {}

    // Takes tasks until none is left; after a failure no further task starts.
    void drain() {
        for (std::size_t index; (index = next_.fetch_add(1)) < count_;) {
            try {
                task_(index);
            } catch (...) {
                const std::lock_guard lock(failure_mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
                next_.store(count_);
            }
        }
    }

    void rethrow_failure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    const std::size_t count_;
    const std::function<void(std::size_t)>& task_;
    std::atomic<std::size_t> next_{0};
    std::mutex failure_mutex_;
    std::exception_ptr failure_;
};

}  // namespace

void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& task) {
    TaskQueue queue(count, task);
    const std::size_t helpers = std::min<std::size_t>(count, platform::usable_cpu_count()) -
                                std::min<std::size_t>(count, 1);
    {
        const SharedExecutionClock clock;
        std::vector<std::jthread> threads;
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back([&] {
                    const SharedExecutionClock::HelperClock helper_clock(clock);
                    queue.drain();
                });
            } catch (const std::system_error&) {
                break;  // no more threads now: the ones started take the rest
            }
        }
        queue.drain();
    }  // the helpers are joined before the clock is handed back
    queue.rethrow_failure();
}

}  // namespace kelvanor::worker
