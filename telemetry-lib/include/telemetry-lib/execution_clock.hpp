#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace kelvanor::telemetry {

// Script time budgets read this clock. On a thread without an installed clock
// it is the monotonic wall clock; with one installed it advances by the
// thread's own processor time, so a run that is descheduled or waits is not
// charged for time it did not use. Each thread has its own clock.
using ExecutionInstant = std::chrono::steady_clock::time_point;
using ExecutionDuration = std::chrono::nanoseconds;
// A processor-time source; nothing when it cannot be read right now.
using ExecutionTimeSource = std::function<std::optional<ExecutionDuration>()>;

// The calling thread's execution clock reading for the wall instant `now`.
// Callers compare two results (start and current) to measure script time.
// The source is read at most once per 2 ms of wall time.
ExecutionInstant execution_clock_tick(ExecutionInstant now);

// Installs a clock on the calling thread, starting at the monotonic clock now.
// Reads the source once: when it gives nothing, installs nothing and returns
// false. Installing while a clock is installed on this thread is a fatal error
// ("execution clocks cannot be nested").
bool install_execution_clock(ExecutionTimeSource source);
// The same, starting at a given wall instant.
bool install_execution_clock(ExecutionTimeSource source, ExecutionInstant now);

// Makes the calling thread's clock the wall clock again.
void remove_execution_clock();

// Processor time used so far by the calling thread (user and system);
// nothing when the operating system cannot tell.
std::optional<ExecutionDuration> thread_cpu_time();

}  // namespace kelvanor::telemetry
