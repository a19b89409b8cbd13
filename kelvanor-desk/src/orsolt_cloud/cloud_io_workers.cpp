#include "orsolt_cloud/cloud_io_workers.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "kelvanor-platform/thread_name.hpp"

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
    // Moves on when the workers end; a worker of an earlier era leaves. Workers started after
    // that (a later task) belong to the new era.
    std::uint64_t era = 0;
    std::vector<std::thread> threads;
};

CloudIoWorkers& cloud_io_workers() {
    static auto* workers = new CloudIoWorkers;  // never destroyed: its threads may outlive statics
    return *workers;
}

void work(CloudIoWorkers& workers, std::uint64_t era) {
    platform::set_current_thread_name(cloud_io_thread_name);
    std::unique_lock lock(workers.mutex);
    for (;;) {
        workers.wake.wait(lock, [&] { return workers.era != era || !workers.tasks.empty(); });
        if (workers.era != era) {
            return;
        }
        std::function<void()> task = std::move(workers.tasks.front());
        workers.tasks.pop_front();
        ++workers.running;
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
            workers.threads.emplace_back(work, std::ref(workers), workers.era);
        }
    }
    workers.tasks.push_back(std::move(task));
    workers.wake.notify_one();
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
