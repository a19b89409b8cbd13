#include "traces/raster_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kelvanor::desk::traces {
namespace {

// Rows posted as tasks spread their layers with `run` from inside the pool, as a page's plots
// do from prepaint; every call runs exactly once, whoever waits.
TEST(RasterPool, PostedTasksRunTheirBatchesAndAreWaitedFor) {
    for (unsigned threads : {0u, 1u, 3u}) {
        RasterPool pool(threads);
        std::atomic<int> calls{0};
        std::vector<RasterTaskHandle> tasks;
        // Each row's layers are followed by its bands, as a row raster spreads them.
        auto count = [&](std::size_t) { calls.fetch_add(1); };
        for (int row = 0; row < 12; ++row)
            tasks.push_back(pool.post([&] {
                pool.run(4, count);
                pool.run(3, count);
            }));
        for (const RasterTaskHandle& task : tasks) {
            pool.wait(task);
            EXPECT_TRUE(task->done());
        }
        EXPECT_EQ(calls.load(), 84) << threads << " threads";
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
