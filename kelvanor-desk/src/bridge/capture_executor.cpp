#include "kelvanor-desk/bridge/capture_executor.hpp"

#include <system_error>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// One delay on the capture runtime. A zero delay only yields once, so the jobs queued before it
// run first, and touches no timer. The completion is handed over once; a waiter gone by then
// makes no failure. Dropped with the runtime before it completes, the task's promise breaks,
// which completes the waiter as well.
asio::awaitable<void> capture_delay_task(std::chrono::nanoseconds delay,
                                         std::promise<void> completion) {
    const auto executor = co_await asio::this_coro::executor;
    if (delay <= std::chrono::nanoseconds::zero()) {
        co_await asio::post(executor, asio::use_awaitable);
    } else {
        asio::steady_timer timer(executor, delay);
        asio::error_code ignored;  // only a cancelled wait fails, and nothing cancels it
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    completion.set_value();
}

}  // namespace

std::shared_ptr<CaptureExecutor> CaptureExecutor::start(std::string* error) {
    std::shared_ptr<CaptureExecutor> executor(new CaptureExecutor());
    try {
        executor->thread_ = std::thread([io = &executor->io_] {
            platform::set_current_thread_name(capture_thread_name);
            platform::enter_background_thread_mode();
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

void CaptureExecutor::spawn(asio::awaitable<void> task) {
    asio::co_spawn(io_, std::move(task), asio::detached);
}

CaptureTimer CaptureExecutor::timer(std::chrono::nanoseconds delay) {
    std::promise<void> completion;
    CaptureTimer waiter(completion.get_future());
    asio::co_spawn(io_, capture_delay_task(delay, std::move(completion)), asio::detached);
    return waiter;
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
