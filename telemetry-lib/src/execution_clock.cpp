#include "telemetry-lib/execution_clock.hpp"

#include <time.h>

#include <cstdint>
#include <limits>
#include <utility>
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

// The processor-time source is read only after this much wall time, which
// keeps the system call out of tight script loops. Shorter slices are not
// lost: they are counted at the next update.
constexpr ExecutionDuration update_interval = std::chrono::milliseconds(2);

struct ExecutionClock {
    ExecutionTimeSource source;
    ExecutionDuration last_reading{0};
    ExecutionInstant current{};
    std::optional<ExecutionInstant> last_wall;  // absent: not installed
    bool in_use = false;
};

thread_local ExecutionClock thread_clock;

// Exclusive access to the thread's clock for one call; a nested access from the
// same thread (a time source that ticks the clock) is a bug.
class ClockAccess {
  public:
    ClockAccess() {
        if (thread_clock.in_use)
            fail_invariant("the execution clock is already in use on this thread");
        thread_clock.in_use = true;
    }
    ~ClockAccess() { thread_clock.in_use = false; }
    ClockAccess(const ClockAccess&) = delete;
    ClockAccess& operator=(const ClockAccess&) = delete;
    ExecutionClock& operator*() const { return thread_clock; }
    ExecutionClock* operator->() const { return &thread_clock; }
};

}  // namespace

ExecutionInstant execution_clock_tick(ExecutionInstant now) {
    ClockAccess clock;
    if (!clock->last_wall)
        return now;
    const ExecutionDuration elapsed =
        now > *clock->last_wall ? ExecutionDuration(now - *clock->last_wall) : ExecutionDuration(0);
    if (elapsed < update_interval)
        return clock->current;
    const std::optional<ExecutionDuration> reading = clock->source();
    if (!reading) {
        clock->current += elapsed;  // wall time stands in for processor time
    } else {
        // A source that went backwards adds nothing.
        if (*reading >= clock->last_reading)
            clock->current += *reading - clock->last_reading;
        clock->last_reading = *reading;
    }
    clock->last_wall = now;
    return clock->current;
}

namespace {

bool install_from(ExecutionTimeSource source, ExecutionDuration first, ExecutionInstant now) {
    ClockAccess clock;
    if (clock->last_wall)
        fail_invariant("execution clocks cannot be nested");
    clock->source = std::move(source);
    clock->last_reading = first;
    clock->current = now;
    clock->last_wall = now;
    return true;
}

}  // namespace

bool install_execution_clock(ExecutionTimeSource source) {
    if (!source)
        return false;
    const std::optional<ExecutionDuration> first = source();
    if (!first)
        return false;
    // The clock starts where its first reading was taken, not before it: the
    // processor time counted from then on matches the wall time it stands for.
    return install_from(std::move(source), *first, std::chrono::steady_clock::now());
}

bool install_execution_clock(ExecutionTimeSource source, ExecutionInstant now) {
    if (!source)
        return false;
    const std::optional<ExecutionDuration> first = source();
    if (!first)
        return false;
    return install_from(std::move(source), *first, now);
}

void remove_execution_clock() {
    ClockAccess clock;
    clock->last_wall.reset();
}

bool execution_clock_installed() {
    ClockAccess clock;
    return clock->last_wall.has_value();
}

StarterExecutionClock::StarterExecutionClock(bool starter_installed)
    : installed_(starter_installed && install_execution_clock(thread_cpu_time)) {}

StarterExecutionClock::~StarterExecutionClock() {
    if (installed_)
        remove_execution_clock();
}

std::optional<ExecutionDuration> thread_cpu_time() {
    timespec spent{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent) != 0)
        return std::nullopt;
    using Rep = ExecutionDuration::rep;
    constexpr Rep max = std::numeric_limits<Rep>::max();
    const auto seconds = static_cast<Rep>(spent.tv_sec);
    // Saturate rather than wrap on an absurd reading.
    if (seconds > (max - spent.tv_nsec) / 1'000'000'000)
        return ExecutionDuration(max);
    return ExecutionDuration(seconds * 1'000'000'000 + spent.tv_nsec);
}

}  // namespace kelvanor::telemetry
