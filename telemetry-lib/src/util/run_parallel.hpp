#pragma once

// Runs independent pieces of work on all cores of the machine.

#include <algorithm>
#include <cstddef>
#include <thread>

#include "kelvanor-platform/usable_cpus.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {

// Threads that run_parallel uses for `count` pieces: one per core, no more
// than there are pieces, at least one.
inline std::size_t parallel_worker_count(std::size_t count) {
    return std::max<std::size_t>(1, std::min<std::size_t>(count, platform::usable_cpu_count()));
}

// Calls work(i, worker) once for every i below count, spread over at most
// parallel_worker_count(count) threads: the calling thread, worker 0, and the
// threads of the process's pool that are free (worker below that count).
// `worker` lets a piece use scratch space of its own thread. The pieces must
// not depend on each other; they are taken in increasing order but finish in
// any order. Fresh memory is touched fastest this way too: page faults of
// several threads are served side by side.
template <typename F>
void run_parallel_on_workers(std::size_t count, F work) {
    PoolJob job;
    job.call = [](void* context, std::size_t piece, std::size_t worker) {
        (*static_cast<F*>(context))(piece, worker);
    };
    job.context = &work;
    job.count = count;
    job.participants = parallel_worker_count(count);
    WorkerPool::shared().run(job);
}

// Calls work(i) once for every i below count, as run_parallel_on_workers does.
template <typename F>
void run_parallel(std::size_t count, F work) {
    run_parallel_on_workers(count, [&](std::size_t i, std::size_t) { work(i); });
}

}  // namespace kelvanor::telemetry
