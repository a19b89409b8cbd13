#pragma once

// A team of threads kept for a series of parallel steps.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvanor::telemetry {

// Runs one step after another on the same threads: run_parallel starts and
// ends its threads on every call, and each start and end maps or unmaps a
// stack, which stalls every thread of the process that is faulting in fresh
// pages meanwhile. A reader that decodes in many steps keeps one team instead.
// Steps run one at a time, from one owning thread.
class WorkerTeam {
  public:
    // parallel_worker_count(pieces) threads, counting the caller.
    explicit WorkerTeam(std::size_t pieces);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // Calls work(i) once for every i below count on the team's threads, and
    // returns at once so that the caller can prepare the next step; wait() ends
    // it. Pieces must not depend on each other. A team without threads runs the
    // step on the caller before returning.
    void start(std::size_t count, std::function<void(std::size_t)> work);
    void wait();

  private:
    void begin(const std::function<void(std::size_t)>* work, std::size_t count);
    void serve();
    void take_pieces();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::function<void(std::size_t)> started_work_;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t unfinished_ = 0;
    std::size_t step_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kelvanor::telemetry
