#include "../src/side_by_side.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "kelvanor-worker/execution_time.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::worker {
namespace {

TEST(SideBySide, EveryTaskRunsOnceAndAFailureIsThrownOnTheCallingThread) {
    for (const std::size_t count : {0u, 1u, 2u, 16u, 200u}) {
        std::vector<std::atomic<int>> runs(count);
        run_side_by_side(count, [&](std::size_t index) { ++runs[index]; });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << count << " tasks, task " << i;
        }
    }
    EXPECT_THROW(run_side_by_side(8,
                                  [](std::size_t index) {
                                      if (index == 5) {
                                          throw std::runtime_error("task 5");
                                      }
                                  }),
                 std::runtime_error);
}

// Burns processor time on the calling thread until it has used `amount`.
void spend_processor_time(ExecutionDuration amount) {
    const auto start = *telemetry::thread_cpu_time();
    volatile double sink = 0;
    while (*telemetry::thread_cpu_time() - start < amount) {
        for (int i = 0; i < 10'000; ++i) {
            sink = sink + 1.0;
        }
    }
}

// The request's slice counts what its helpers did: work done on other threads
// moves the request thread's execution clock as if it had done it itself.
TEST(SideBySide, TheRequestsClockCountsTheWorkOfItsHelpers) {
    const ExecutionClockGuard guard;
    ASSERT_TRUE(guard.armed());
    constexpr auto helper_work = std::chrono::milliseconds(60);
    const ExecutionTime before = execution_now();
    std::set<std::thread::id> threads;
    std::mutex threads_mutex;
    run_side_by_side(2, [&](std::size_t index) {
        {
            const std::lock_guard lock(threads_mutex);
            threads.insert(std::this_thread::get_id());
        }
        if (index == 1) {
            spend_processor_time(helper_work);
        }
    });
    // Past the clock's update interval, so that the next reading is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const ExecutionDuration moved = execution_now() - before;
    EXPECT_GE(moved, helper_work) << threads.size() << " threads";
    // Handed back, the clock counts this thread's own time again: waiting moves it little.
    const ExecutionTime after = execution_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(execution_now() - after, std::chrono::milliseconds(25));
}

}  // namespace
}  // namespace kelvanor::worker
