#pragma once

// Threads kept for the whole process that help whichever thread has parallel
// work. Starting a thread for every step costs more than the step's pages on
// a read of many small steps: each start maps a stack, each end gives it back
// to the kernel, and giving memory back interrupts every core that runs a
// thread of the process, stalling the others' page faults meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvanor::telemetry {

// Pieces of work that the pool's threads help with: work(i, worker) once for
// every i below count, on at most `participants` threads, the thread that
// runs it counting as worker 0.
struct PoolJob {
    void (*call)(void* context, std::size_t piece, std::size_t worker) = nullptr;
    void* context = nullptr;
    std::size_t count = 0;
    std::size_t participants = 1;
    std::atomic<std::size_t> next{0};
    // Guarded by the pool: the workers that joined and the helpers still
    // working on the job.
    std::size_t joined = 1;
    std::size_t helping = 0;
    bool queued = false;
};

class WorkerPool {
  public:
    // The process's pool: one thread per core but one, started on first use.
    static WorkerPool& shared();

    // Runs every piece of the job, on the calling thread and on the helpers
    // that are free meanwhile, and returns once all have finished. The
    // calling thread takes pieces until none is left, so nested jobs and jobs
    // of pool threads finish even when no helper is free.
    void run(PoolJob& job);
    // Offers the job to the helpers without taking part; finish() then runs
    // what no helper has taken on the calling thread and waits for the rest.
    void offer(PoolJob& job);
    void finish(PoolJob& job);

    std::size_t helper_count() const { return helpers_.size(); }

  private:
    explicit WorkerPool(std::size_t helpers);
    void serve();
    // Takes the job off the offers, so that no more helpers join it, and
    // waits until those that joined have left it.
    void withdraw(PoolJob& job);

    std::mutex mutex_;
    std::condition_variable work_offered_;
    std::condition_variable helper_done_;
    std::deque<PoolJob*> offered_;
    std::size_t idle_ = 0;
    std::vector<std::thread> helpers_;
};

// A piece of work run beside the calling thread on a pool thread, joined when
// this ends (or run here then, when no helper took it before).
class BesideTask {
  public:
    explicit BesideTask(std::function<void()> work);
    ~BesideTask() { join(); }
    BesideTask(const BesideTask&) = delete;
    BesideTask& operator=(const BesideTask&) = delete;

    void join();

  private:
    std::function<void()> work_;
    PoolJob job_;
    bool joined_ = false;
};

}  // namespace kelvanor::telemetry
