#include "kelvanor-worker/execution_time.hpp"

namespace kelvanor::worker {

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
    : armed_(telemetry::install_execution_clock(telemetry::thread_cpu_time)) {}

ExecutionClockGuard::~ExecutionClockGuard() {
    if (armed_) {
        telemetry::remove_execution_clock();
    }
}

}  // namespace kelvanor::worker
