#pragma once

// Runs independent pieces of work on all cores of the machine.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelvanor::telemetry {

// Threads that run_parallel uses for `count` pieces: one per core, no more
// than there are pieces, at least one.
inline std::size_t parallel_worker_count(std::size_t count) {
    return std::max<std::size_t>(
        1, std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency())));
}

// Calls work(i, worker) once for every i below count, spread over
// parallel_worker_count(count) threads (the calling thread is worker 0 and
// takes part). `worker` lets a piece use scratch space of its own thread. The
// pieces must not depend on each other; they are taken in increasing order but
// finish in any order. Fresh memory is touched fastest this way too: page
// faults of several threads are served side by side.
template <typename F>
void run_parallel_on_workers(std::size_t count, F work) {
    const std::size_t threads = parallel_worker_count(count);
    std::atomic<std::size_t> next{0};
    auto loop = [&](std::size_t worker) {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i, worker);
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(loop, t);
    }
    loop(0);
    for (std::thread& thread : pool) {
        thread.join();
    }
}

// Calls work(i) once for every i below count, as run_parallel_on_workers does.
template <typename F>
void run_parallel(std::size_t count, F work) {
    run_parallel_on_workers(count, [&](std::size_t i, std::size_t) { work(i); });
}

}  // namespace kelvanor::telemetry
