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

// Whether the calling thread has a clock installed.
bool execution_clock_installed();

// Gives a thread the kind of clock the thread that started it had: a helper
// of work timed by processor time (the analysis worker's) counts its own
// processor time; a helper of a thread without a clock (every thread of the
// desktop program) keeps the wall clock, so its limits count wall time.
class StarterExecutionClock {
  public:
    // `starter_installed`: execution_clock_installed() on the starting thread.
    explicit StarterExecutionClock(bool starter_installed);
    ~StarterExecutionClock();
    StarterExecutionClock(const StarterExecutionClock&) = delete;
    StarterExecutionClock& operator=(const StarterExecutionClock&) = delete;

  private:
    bool installed_;
};

// Processor time used so far by the calling thread (user and system);
// nothing when the operating system cannot tell.
std::optional<ExecutionDuration> thread_cpu_time();

}  // namespace kelvanor::telemetry
