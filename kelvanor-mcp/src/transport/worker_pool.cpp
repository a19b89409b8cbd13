/*
 * Runs each task on a detached thread, handing it to an idle thread when one is free and starting
 * a new thread otherwise. The queue, the idle count and the closing flag sit in one shared block
 * under one mutex. Each thread holds its own reference to that block, so it stays alive after the
 * pool object is gone.
 */
#include "kelvanor-mcp/transport/worker_pool.hpp"

#include <chrono>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::mcp {

namespace {

constexpr std::chrono::seconds idle_lifetime{10};

}  // namespace

struct WorkerPool::Shared {
    std::string thread_name;
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::function<void()>> tasks;
    std::size_t idle = 0;
    bool closing = false;
};

WorkerPool::WorkerPool(std::string thread_name) : shared_(std::make_shared<Shared>()) {
    shared_->thread_name = std::move(thread_name);
}

WorkerPool::~WorkerPool() {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;  // idle threads end; running tasks finish on their own
    shared_->work.notify_all();
}

void WorkerPool::run(std::function<void()> task) {
    std::unique_lock lock(shared_->mutex);
    shared_->tasks.push_back(std::move(task));
    // The new task is already in the queue, so size() - 1 counts the tasks ahead of it. With 2
    // idle threads and 1 task ahead, 2 > 1 leaves it to a waiter; with 1 idle and 1 ahead, 1 > 1
    // fails and a thread is started.
    const bool idle_thread_takes_it = shared_->idle > shared_->tasks.size() - 1;
    lock.unlock();
    if (idle_thread_takes_it) {
        shared_->work.notify_one();  // after the unlock: the woken thread finds the lock free
        return;
    }
    std::thread([shared = shared_] {
        platform::set_current_thread_name(shared->thread_name);
        std::unique_lock lock(shared->mutex);
        while (true) {
            // The queue is looked at before the closing flag, so tasks queued before the pool
            // closed still run.
            if (!shared->tasks.empty()) {
                auto next = std::move(shared->tasks.front());
                shared->tasks.pop_front();
                lock.unlock();
                next();
                next = nullptr;  // drop what the task held before waiting again
                lock.lock();
                continue;
            }
            if (shared->closing) {
                return;
            }
            ++shared->idle;
            const bool woken = shared->work.wait_for(
                lock, idle_lifetime, [&] { return !shared->tasks.empty() || shared->closing; });
            --shared->idle;
            // wait_for returns the predicate's value with the mutex held, so a thread that gives
            // up here has seen an empty queue and is no longer counted as idle.
            if (!woken) {
                return;
            }
        }
    }).detach();
}

}  // namespace kelvanor::mcp
