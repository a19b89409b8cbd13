#pragma once

// Runs independent pieces of work on all cores of the machine.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelvanor::telemetry {

// Calls work(i) once for every i below count, spread over at most one thread
// per core (the calling thread takes part). The pieces must not depend on each
// other; they are taken in increasing order but finish in any order. Fresh
// memory is touched fastest this way too: page faults of several threads are
// served side by side.
template <typename F>
void run_parallel(std::size_t count, F work) {
    const std::size_t threads =
        std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    auto loop = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(loop);
    }
    loop();
    for (std::thread& thread : pool) {
        thread.join();
    }
}

}  // namespace kelvanor::telemetry
