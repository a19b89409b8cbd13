/*
 * Runs the pieces of a job on the calling thread together with the pool threads that are free. A
 * job stands in offered_ while helpers may still join it, and each thread in it draws piece
 * numbers from the atomic next until they reach count. withdraw closes the job to newcomers and
 * waits for the helpers inside, so the job may be destroyed once run or finish has returned.
 * mutex_ guards the queue, idle_ and the job's joined, helping and queued.
 */
#include "util/worker_pool.hpp"

#include <algorithm>

#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::telemetry {
namespace {

void take_pieces(PoolJob& job, std::size_t worker) {
    // Each thread that stops has raised next once more, so next can end above count: 3 pieces on 2
    // threads leave it at 5.
    for (std::size_t i = job.next++; i < job.count; i = job.next++) {
        job.call(job.context, i, worker);
    }
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    // Never destroyed: its threads wait for work until the process ends.
    static WorkerPool* const pool = new WorkerPool(platform::usable_cpu_count() - 1);
    return *pool;
}

WorkerPool::WorkerPool(std::size_t helpers) {
    for (std::size_t t = 0; t < helpers; ++t) {
        helpers_.emplace_back([this] { serve(); });
    }
}

void WorkerPool::serve() {
    std::unique_lock lock(mutex_);
    while (true) {
        while (offered_.empty()) {
            ++idle_;
            work_offered_.wait(lock);
            --idle_;
        }
        PoolJob& job = *offered_.front();
        // joined starts at 1 for the calling thread, so the first helper of an ordinary job
        // becomes worker 1.
        const std::size_t worker = job.joined++;
        // The job leaves the queue when its last place is taken or its pieces have run out;
        // otherwise it stays in front for the next helper.
        if (job.joined == job.participants || job.next >= job.count) {
            offered_.pop_front();
            job.queued = false;
        }
        // Counted before the mutex is released; otherwise withdraw could miss this helper and let
        // the job end while it is in use.
        ++job.helping;
        lock.unlock();
        take_pieces(job, worker);
        lock.lock();
        if (--job.helping == 0) {
            helper_done_.notify_all();  // the job may end as soon as the lock is free
        }
    }
}

void WorkerPool::offer(PoolJob& job) {
    std::size_t wanted = 0;
    {
        std::lock_guard lock(mutex_);
        offered_.push_back(&job);
        job.queued = true;
        // With 8 participants, 1 joined and 3 threads idle, 3 are woken. Busy threads need no
        // signal, as they look at offered_ again before they wait.
        wanted = std::min(job.participants - job.joined, idle_);
    }
    for (std::size_t t = 0; t < wanted; ++t) {
        work_offered_.notify_one();
    }
}

void WorkerPool::withdraw(PoolJob& job) {
    std::unique_lock lock(mutex_);
    if (job.queued) {
        offered_.erase(std::find(offered_.begin(), offered_.end(), &job));
        job.queued = false;
    }
    // Nobody can join a job that is off the queue, so helping can only fall from here on.
    helper_done_.wait(lock, [&] { return job.helping == 0; });
}

void WorkerPool::run(PoolJob& job) {
    if (job.count > 1 && job.participants > 1 && !helpers_.empty()) {
        offer(job);
        take_pieces(job, 0);
        withdraw(job);
        return;
    }
    take_pieces(job, 0);
}

void WorkerPool::finish(PoolJob& job) {
    {
        std::lock_guard lock(mutex_);
        if (job.queued) {
            offered_.erase(std::find(offered_.begin(), offered_.end(), &job));
            job.queued = false;
        }
    }
    // If helpers have drawn every piece already, this returns at once and withdraw waits for them
    // to finish.
    take_pieces(job, 0);
    withdraw(job);
}

BesideTask::BesideTask(std::function<void()> work) : work_(std::move(work)) {
    job_.call = [](void* context, std::size_t, std::size_t) {
        (*static_cast<std::function<void()>*>(context))();
    };
    // The job points into this object, which cannot be copied or moved, and the destructor joins
    // before work_ goes away.
    job_.context = &work_;
    job_.count = 1;
    job_.participants = 1;
    job_.joined = 0;  // the helper that takes it is its only worker
    WorkerPool::shared().offer(job_);
}

void BesideTask::join() {
    if (!joined_) {
        joined_ = true;
        WorkerPool::shared().finish(job_);
    }
}

}  // namespace kelvanor::telemetry
