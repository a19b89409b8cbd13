#pragma once
// The one-worker runtime on which frame captures of the program's windows run, apart from the
// service's workers and the UI thread: one thread "kelvanor-capture" in background mode. It is
// handed around through a set-once slot; an empty slot means captures cannot run.

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

namespace kelvanor::desk {

inline constexpr const char* capture_thread_name = "kelvanor-capture";

// A wait for a delay measured on the capture thread: it completes once the delay has passed
// there, or once the capture runtime ends first. Nothing is handed back either way, and dropping
// it early is no failure of the delay.
class CaptureTimer {
  public:
    explicit CaptureTimer(std::future<void> done) : done_(std::move(done)) {}
    // Whether it has completed, without waiting; from any thread.
    bool ready() const { return wait_for(std::chrono::nanoseconds::zero()); }
    // Waits at most `limit`; whether it completed.
    bool wait_for(std::chrono::nanoseconds limit) const {
        return done_.wait_for(limit) == std::future_status::ready;
    }

  private:
    std::future<void> done_;
};

class CaptureExecutor {
  public:
    // Starts the worker thread; the error text when it cannot be started.
    static std::shared_ptr<CaptureExecutor> start(std::string* error = nullptr);
    ~CaptureExecutor();
    CaptureExecutor(const CaptureExecutor&) = delete;
    CaptureExecutor& operator=(const CaptureExecutor&) = delete;

    // Runs the task on the capture thread and forgets it; while it waits there (on a timer of
    // that thread, or yielding), other work runs. Unfinished when the runtime ends, it is dropped.
    void spawn(asio::awaitable<void> task);
    // Runs the job there and hands its one result back; dropping the future abandons it.
    template <class F>
    auto spawn_with_result(F job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        asio::post(io_, [task] { (*task)(); });
        return result;
    }
    // A delay on the capture thread; a zero one lets what was queued there before it run first.
    CaptureTimer timer(std::chrono::nanoseconds delay);

  private:
    CaptureExecutor() = default;

    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard_{io_.get_executor()};
    std::thread thread_;
};

// Set by the service side once; read from any thread.
class CaptureExecutorSlot {
  public:
    // False, keeping the first executor, when the slot was set already.
    bool set(std::shared_ptr<CaptureExecutor> executor);
    std::shared_ptr<CaptureExecutor> get() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<CaptureExecutor> executor_;
};

// Builds the capture runtime into the slot, logging "Capture executor unavailable: {error}" when
// it cannot be built.
void install_capture_executor(CaptureExecutorSlot& slot);

}  // namespace kelvanor::desk
