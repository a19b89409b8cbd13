/*
 * Checks that tasks posted to the pool, from outside or from within another task, run once and can
 * be waited for by handle.
 */
#include "kelvanor-desk-model/traces/raster_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kelvanor::desk::traces {
namespace {

// Rows posted as tasks, some of them posting more: every task runs exactly once, whoever
// waits.
TEST(RasterPool, PostedTasksRunOnceAndAreWaitedFor) {
    for (unsigned threads : {0u, 1u, 3u}) {
        RasterPool pool(threads);
        std::atomic<int> calls{0};
        std::vector<RasterTaskHandle> tasks;
        // Sized up front so that each row writes its own slot and the vector never reallocates
        // while tasks run.
        std::vector<RasterTaskHandle> inner(12);
        for (int row = 0; row < 12; ++row)
            tasks.push_back(pool.post([&, row] {
                calls.fetch_add(1);
                inner[row] = pool.post([&] { calls.fetch_add(1); });
                pool.wait(inner[row]);
            }));
        for (const RasterTaskHandle& task : tasks) {
            pool.wait(task);
            EXPECT_TRUE(task->done());
        }
        // Each row waits for its inner task before it ends, so waiting for the 12 rows covers all
        // 24 calls.
        EXPECT_EQ(calls.load(), 24) << threads << " threads";
    }
}

TEST(RasterPool, WaitingForADoneTaskReturnsAtOnce) {
    RasterPool pool(2);
    int runs = 0;
    const RasterTaskHandle task = pool.post([&] { ++runs; });
    pool.wait(task);
    pool.wait(task);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kelvanor::desk::traces
