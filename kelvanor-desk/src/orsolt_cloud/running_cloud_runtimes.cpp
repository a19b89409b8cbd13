#include "orsolt_cloud/running_cloud_runtimes.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_end.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kelvanor::desk {
namespace {

// The runtimes let go of whose job thread still runs, counted so that the process can wait for
// them, and reachable so that its end can cancel their jobs.
struct RunningRuntimes {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::weak_ptr<CloudJobLoop>> loops;
};

RunningRuntimes& running_runtimes() {
    static auto* runtimes = new RunningRuntimes;  // never destroyed: the threads outlive statics
    return *runtimes;
}

// Forgets the runtimes that have gone; true when none is left. The caller holds the lock.
bool none_left(RunningRuntimes& runtimes) {
    std::erase_if(runtimes.loops, [](const auto& loop) { return loop.expired(); });
    return runtimes.loops.empty();
}

// How long a process that ends lets its runtimes finish, and then end once cancelled.
constexpr std::chrono::seconds exit_patience{2};

void end_runtimes_at_exit() {
    (void)end_cloud_runtimes(exit_patience);  // past that the process ends regardless
}

}  // namespace

void runtime_let_go(const std::shared_ptr<CloudJobLoop>& loop) {
    // Whatever way the process ends through `exit`, the runtimes end before the statics made
    // before them (the loggers, the TLS library) go.
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(end_runtimes_at_exit); });
    RunningRuntimes& runtimes = running_runtimes();
    std::lock_guard lock(runtimes.mutex);
    runtimes.loops.push_back(loop);
}

// A runtime counts as ended when nothing of its state is left.
void runtime_ended() {
    RunningRuntimes& runtimes = running_runtimes();
    std::lock_guard lock(runtimes.mutex);
    (void)none_left(runtimes);  // the waiters look again themselves
    runtimes.ended.notify_all();
}

bool wait_for_cloud_runtimes(std::chrono::milliseconds patience) {
    RunningRuntimes& runtimes = running_runtimes();
    std::unique_lock lock(runtimes.mutex);
    return runtimes.ended.wait_for(lock, patience, [&] { return none_left(runtimes); });
}

bool end_cloud_runtimes(std::chrono::milliseconds patience) {
    if (wait_for_cloud_runtimes(patience)) {
        return true;
    }
    std::vector<std::shared_ptr<CloudJobLoop>> running;
    {
        RunningRuntimes& runtimes = running_runtimes();
        std::lock_guard lock(runtimes.mutex);
        for (const auto& loop : runtimes.loops) {
            if (auto alive = loop.lock()) {
                running.push_back(std::move(alive));
            }
        }
    }
    for (const auto& loop : running) {
        loop->cancel_jobs();
    }
    running.clear();  // the state goes with its own thread, never with this one
    return wait_for_cloud_runtimes(patience);
}

}  // namespace kelvanor::desk
