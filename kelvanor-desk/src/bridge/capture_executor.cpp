#include "kelvanor-desk/bridge/capture_executor.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <system_error>

#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// Batch scheduling and the lowest priority, the nearest to the OS background processing mode.
void enter_background_thread_mode() {
    sched_param parameters{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
    (void)setpriority(PRIO_PROCESS, 0, 19);  // on Linux this applies to the calling thread
}

}  // namespace

std::shared_ptr<CaptureExecutor> CaptureExecutor::start(std::string* error) {
    std::shared_ptr<CaptureExecutor> executor(new CaptureExecutor());
    try {
        executor->thread_ = std::thread([io = &executor->io_] {
            platform::set_current_thread_name(capture_thread_name);
            enter_background_thread_mode();
            io->run();
        });
    } catch (const std::system_error& failure) {
        if (error)
            *error = failure.what();
        return nullptr;
    }
    return executor;
}

CaptureExecutor::~CaptureExecutor() {
    guard_.reset();
    io_.stop();
    if (thread_.joinable())
        thread_.join();
}

void CaptureExecutor::spawn(std::function<void()> job) {
    asio::post(io_, std::move(job));
}

bool CaptureExecutorSlot::set(std::shared_ptr<CaptureExecutor> executor) {
    std::lock_guard lock(mutex_);
    if (executor_)
        return false;
    executor_ = std::move(executor);
    return true;
}

std::shared_ptr<CaptureExecutor> CaptureExecutorSlot::get() const {
    std::lock_guard lock(mutex_);
    return executor_;
}

void install_capture_executor(CaptureExecutorSlot& slot) {
    std::string error;
    auto executor = CaptureExecutor::start(&error);
    if (!executor) {
        telemetry::module_logger("kelvanor_desk::application")
            ->error("Capture executor unavailable: {}", error);
        return;
    }
    (void)slot.set(std::move(executor));
}

}  // namespace kelvanor::desk
