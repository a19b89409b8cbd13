#include "orsolt_cloud/cloud_io_workers.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "orsolt-api-client/retry_pause_watch.hpp"

#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace kelvanor::desk {
namespace {

constexpr std::size_t worker_count = 2;

struct CloudIoWorkers {
    std::mutex mutex;
    std::condition_variable wake;  // a task came, or the workers are to end
    std::condition_variable idle;  // nothing is queued or running
    std::deque<std::function<void()>> tasks;
    std::size_t running = 0;
    // Of the running calls, those waiting between two attempts: each keeps its thread but not
    // its worker, so that a queued call need not wait for the pause to end.
    std::size_t pausing = 0;
    // Moves on when the workers end; a worker of an earlier era leaves. Workers started after
    // that (a later task) belong to the new era.
    std::uint64_t era = 0;
    std::vector<std::thread> threads;
};

CloudIoWorkers& cloud_io_workers() {
    static auto* workers = new CloudIoWorkers;  // never destroyed: its threads may outlive statics
    return *workers;
}

bool worker_free(const CloudIoWorkers& workers) {
    return workers.running < worker_count + workers.pausing;
}

void work(CloudIoWorkers& workers, std::uint64_t era);

void start_thread(CloudIoWorkers& workers) {
    workers.threads.emplace_back(work, std::ref(workers), workers.era);
}

// Under the lock: a queued call goes to a free worker. A thread is added only where every thread
// is taken while a worker is free, that is while calls wait between their attempts.
void serve_queue(CloudIoWorkers& workers) {
    if (workers.tasks.empty() || !worker_free(workers)) {
        return;
    }
    if (workers.threads.size() == workers.running) {
        start_thread(workers);
    }
    workers.wake.notify_one();
}

void pause_began(CloudIoWorkers& workers) {
    std::lock_guard lock(workers.mutex);
    ++workers.pausing;
    serve_queue(workers);
}

// The call goes on at once, beside whatever took its worker meanwhile.
void pause_ended(CloudIoWorkers& workers) {
    std::lock_guard lock(workers.mutex);
    --workers.pausing;
}

void watch_pauses(CloudIoWorkers& workers) {
    orsolt::api::watch_retry_pauses_on_this_thread({.began = [&workers] { pause_began(workers); },
                                                    .ended = [&workers] { pause_ended(workers); }});
}

void work(CloudIoWorkers& workers, std::uint64_t era) {
    platform::set_current_thread_name(cloud_io_thread_name);
    watch_pauses(workers);
    std::unique_lock lock(workers.mutex);
    for (;;) {
        workers.wake.wait(lock, [&] {
            return workers.era != era || (!workers.tasks.empty() && worker_free(workers));
        });
        if (workers.era != era) {
            return;
        }
        std::function<void()> task = std::move(workers.tasks.front());
        workers.tasks.pop_front();
        ++workers.running;
        serve_queue(workers);  // the next queued call may have a worker free too
        lock.unlock();
        task();
        task = nullptr;  // what the call held goes before it counts as ended
        lock.lock();
        --workers.running;
        if (workers.tasks.empty() && workers.running == 0) {
            workers.idle.notify_all();
        }
    }
}

}  // namespace

void post_to_cloud_io(std::function<void()> task) {
    CloudIoWorkers& workers = cloud_io_workers();
    std::lock_guard lock(workers.mutex);
    if (workers.threads.empty()) {
        for (std::size_t i = 0; i < worker_count; ++i) {
            start_thread(workers);
        }
    }
    workers.tasks.push_back(std::move(task));
    serve_queue(workers);
}

bool run_cloud_call_within(std::chrono::milliseconds limit, std::function<void()> call) {
    return on_cloud_io_within<bool>(limit,
                                    [call = std::move(call)] {
                                        call();
                                        return true;
                                    })
        .has_value();
}

bool wait_for_overdue_cloud_calls(std::chrono::milliseconds patience) {
    CloudIoWorkers& workers = cloud_io_workers();
    std::vector<std::thread> ended;
    {
        std::unique_lock lock(workers.mutex);
        if (!workers.idle.wait_for(lock, patience,
                                   [&] { return workers.tasks.empty() && workers.running == 0; })) {
            return false;  // a call still runs: its worker is left to the process's end
        }
        for (const std::thread& thread : workers.threads) {
            if (thread.get_id() == std::this_thread::get_id()) {
                return true;  // a worker cannot join itself; the workers stay
            }
        }
        ++workers.era;
        ended.swap(workers.threads);
        workers.wake.notify_all();
    }
    for (std::thread& thread : ended) {
        thread.join();
    }
    return true;
}

}  // namespace kelvanor::desk
