#include "kelvanor-desk/bridge/capture_executor.hpp"

#include <system_error>

#include "kelvanor-desk-model/util/background_thread_mode.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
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
