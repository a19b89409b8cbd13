#pragma once

#include <chrono>

#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::worker {

// A point on the worker's execution clock. On the request thread it advances
// with that thread's processor time, so every execution slice and script time
// limit counts the work done, not the time spent waiting.
using ExecutionTime = telemetry::ExecutionInstant;
using ExecutionDuration = telemetry::ExecutionDuration;

ExecutionTime execution_now();
ExecutionTime execution_deadline_after(ExecutionTime start, ExecutionDuration duration);
// Zero when `start` lies ahead.
ExecutionDuration execution_elapsed_since(ExecutionTime start);
// `start` moved back by `duration`, but never before the clock's origin.
ExecutionTime execution_moved_back(ExecutionTime start, ExecutionDuration duration);
// Whole milliseconds, rounded down.
std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration duration);

// Installs the execution clock on the calling thread with the thread's
// processor time as its source, and removes it again when dropped. When the
// source gives no first reading the guard is unarmed and the clock stays the
// wall clock.
class ExecutionClockGuard {
  public:
    ExecutionClockGuard();
    ~ExecutionClockGuard();
    ExecutionClockGuard(const ExecutionClockGuard&) = delete;
    ExecutionClockGuard& operator=(const ExecutionClockGuard&) = delete;
    bool armed() const { return armed_; }

  private:
    bool armed_ = false;
};

// One request's work spread over several threads. While alive, the calling
// thread's clock, when a guard armed it, advances with the processor time of
// the whole process, and a helper thread that holds a `HelperClock` reads the
// same clock: the request's slice counts the work of all its threads, as if
// one thread had done it. Where no clock is armed, every thread keeps the
// wall clock.
class SharedExecutionClock {
  public:
    SharedExecutionClock();
    ~SharedExecutionClock();
    SharedExecutionClock(const SharedExecutionClock&) = delete;
    SharedExecutionClock& operator=(const SharedExecutionClock&) = delete;

    class HelperClock {
      public:
        explicit HelperClock(const SharedExecutionClock& shared);
        ~HelperClock();
        HelperClock(const HelperClock&) = delete;
        HelperClock& operator=(const HelperClock&) = delete;

      private:
        bool installed_ = false;
    };

  private:
    bool shared_ = false;
    ExecutionTime start_{};
    ExecutionDuration process_time_at_start_{0};
};

}  // namespace kelvanor::worker
