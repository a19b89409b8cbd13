#pragma once

// An execution clock on the calling thread that stands still until the test
// moves it, so that a deadline passes exactly where the test says.

#include <chrono>

#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::telemetry::testing {

class HeldClock {
  public:
    HeldClock() {
        install_execution_clock([this] { return spent_; });
    }
    ~HeldClock() { remove_execution_clock(); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    static ExecutionInstant now() { return execution_clock_tick(std::chrono::steady_clock::now()); }

    // Moves the clock an hour on. The clock takes a new reading only once a
    // little wall time has passed since its last one, so this waits for it.
    void pass(ExecutionInstant instant) {
        spent_ += std::chrono::hours(1);
        while (now() < instant) {
        }
    }

  private:
    ExecutionDuration spent_{0};
};

}  // namespace kelvanor::telemetry::testing
