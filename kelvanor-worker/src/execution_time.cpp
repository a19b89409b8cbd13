#include "kelvanor-worker/execution_time.hpp"

#include <time.h>

namespace kelvanor::worker {
namespace {

// Whether a guard armed the calling thread's clock: only then is there a
// processor-time clock to share with helper threads.
thread_local bool clock_armed = false;

std::optional<ExecutionDuration> process_cpu_time() {
    timespec spent{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent) != 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// Restarts the calling thread's clock from `now` with another processor-time source.
void switch_clock(telemetry::ExecutionTimeSource source, ExecutionTime now) {
    telemetry::remove_execution_clock();
    if (!telemetry::install_execution_clock(std::move(source), now)) {
        // The source gave no reading: the clock goes on as the wall clock from here.
        clock_armed = false;
    }
}

}  // namespace

ExecutionTime execution_now() {
    return telemetry::execution_clock_tick(std::chrono::steady_clock::now());
}

ExecutionTime execution_deadline_after(ExecutionTime start, ExecutionDuration duration) {
    return start + duration;
}

ExecutionDuration execution_elapsed_since(ExecutionTime start) {
    const ExecutionTime now = execution_now();
    return now > start ? ExecutionDuration(now - start) : ExecutionDuration(0);
}

ExecutionTime execution_moved_back(ExecutionTime start, ExecutionDuration duration) {
    if (start.time_since_epoch() < duration) {
        return start;
    }
    return start - duration;
}

std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration duration) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ExecutionClockGuard::ExecutionClockGuard()
    : armed_(telemetry::install_execution_clock(telemetry::thread_cpu_time)) {
    clock_armed = armed_;
}

ExecutionClockGuard::~ExecutionClockGuard() {
    if (armed_) {
        telemetry::remove_execution_clock();
        clock_armed = false;
    }
}

SharedExecutionClock::SharedExecutionClock() {
    const auto process_time = process_cpu_time();
    if (!clock_armed || !process_time) {
        return;
    }
    start_ = execution_now();
    process_time_at_start_ = *process_time;
    switch_clock(process_cpu_time, start_);
    shared_ = clock_armed;
}

SharedExecutionClock::~SharedExecutionClock() {
    if (shared_ && clock_armed) {
        switch_clock(telemetry::thread_cpu_time, execution_now());
    }
}

SharedExecutionClock::HelperClock::HelperClock(const SharedExecutionClock& shared) {
    const auto process_time = process_cpu_time();
    if (!shared.shared_ || !process_time) {
        return;
    }
    // Where the request's clock stands now: its start plus the process's work since.
    const ExecutionDuration since = *process_time > shared.process_time_at_start_
                                        ? *process_time - shared.process_time_at_start_
                                        : ExecutionDuration(0);
    installed_ = telemetry::install_execution_clock(process_cpu_time, shared.start_ + since);
}

SharedExecutionClock::HelperClock::~HelperClock() {
    if (installed_) {
        telemetry::remove_execution_clock();
    }
}

}  // namespace kelvanor::worker
