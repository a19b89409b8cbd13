#include "util/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(WorkerPool, EveryPieceRunsOnceOnAWorkerBelowTheCount) {
    for (std::size_t count : {0u, 1u, 3u, 1000u, 17u}) {
        std::vector<std::atomic<int>> runs(count);
        std::atomic<bool> worker_in_range{true};
        run_parallel_on_workers(count, [&](std::size_t i, std::size_t worker) {
            ++runs[i];
            if (worker >= parallel_worker_count(count)) {
                worker_in_range = false;
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "piece " << i << " of " << count;
        }
        EXPECT_TRUE(worker_in_range.load()) << count << " pieces";
    }
}

// Two threads of one step never share a worker number: scratch space kept
// per worker is never written by two at once.
TEST(WorkerPool, WorkersOfOneStepAreDistinctThreads) {
    const std::size_t count = 4 * parallel_worker_count(1000);
    std::vector<std::set<std::thread::id>> threads(parallel_worker_count(count));
    std::vector<std::atomic<bool>> busy(threads.size());
    std::atomic<bool> shared{false};
    run_parallel_on_workers(count, [&](std::size_t, std::size_t worker) {
        if (busy[worker].exchange(true)) {
            shared = true;
        }
        threads[worker].insert(std::this_thread::get_id());
        std::this_thread::yield();
        busy[worker] = false;
    });
    EXPECT_FALSE(shared.load());
    for (const auto& ids : threads) {
        EXPECT_LE(ids.size(), 1u);
    }
}

// Steps started inside steps, and steps of several threads at once, finish
// however the pool's threads are taken: each caller does its own pieces when
// no helper is free.
TEST(WorkerPool, NestedAndConcurrentStepsFinish) {
    std::atomic<int> inner{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&] {
            run_parallel(40, [&](std::size_t) { run_parallel(25, [&](std::size_t) { ++inner; }); });
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(inner.load(), 3 * 40 * 25);
}

TEST(WorkerPool, ATaskBesideRunsOnceAndIsJoined) {
    int done = 0;  // read only after the join
    {
        BesideTask task([&] { ++done; });
    }
    EXPECT_EQ(done, 1);
    std::optional<BesideTask> late;
    std::atomic<int> counted{0};
    late.emplace([&] { ++counted; });
    run_parallel(100, [&](std::size_t) { ++counted; });
    late->join();
    late->join();  // a second join waits for nothing
    EXPECT_EQ(counted.load(), 101);
}

// A task beside the caller may wait for what the caller does next: it runs
// on a thread of its own meanwhile.
TEST(WorkerPool, ATaskBesideRunsWhileTheCallerGoesOn) {
    if (WorkerPool::shared().helper_count() == 0) {
        GTEST_SKIP() << "one core: the pool has no threads";
    }
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};
    BesideTask task([&] {
        started = true;
        while (!released.load()) {
            std::this_thread::yield();
        }
        finished = true;
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(finished.load());
    released = true;
    task.join();
    EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace kelvanor::telemetry
