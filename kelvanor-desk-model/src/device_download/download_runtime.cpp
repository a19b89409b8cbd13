#include "kelvanor-desk-model/device_download/download_runtime.hpp"

#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

DownloadRuntime::~DownloadRuntime() {
    (void)shutdown(std::chrono::milliseconds(0));  // nothing to wait for once no one holds it
}

void DownloadRuntime::run(const std::shared_ptr<Shared>& shared, std::function<void()> work) {
    platform::set_current_thread_name("kelvanor-dl");
    work();
    work = nullptr;  // what the transfer held goes before it counts as ended
    std::lock_guard lock(shared->mutex);
    --shared->running;
    shared->changed.notify_all();
}

void DownloadRuntime::spawn(std::function<void()> work) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping)
            return;
        ++shared_->running;
    }
    try {
        // Detached: the shared state lives on with the thread, and shutdown waits through it.
        std::thread(run, shared_, std::move(work)).detach();
    } catch (const std::system_error& error) {
        // The work is gone with its channel: its job is told nothing more, the program goes on.
        telemetry::module_logger("kelvanor_desk::device_download")
            ->error("Could not start a device download: {}", error.what());
        std::lock_guard lock(shared_->mutex);
        --shared_->running;
        shared_->changed.notify_all();
    }
}

bool DownloadRuntime::shutdown(std::chrono::milliseconds deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    return shared_->changed.wait_for(lock, deadline, [&] { return shared_->running == 0; });
}

}  // namespace kelvanor::desk
