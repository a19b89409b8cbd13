/*
 * Formats the time points of a start as one log line: the entry as an absolute steady-clock
 * reading, each stage as the time since the stage before, and the total from entry to first frame.
 */
#include "kelvanor-desk/main/startup_timing.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

std::int64_t us_between(StartupTiming::Clock::time_point from,
                        StartupTiming::Clock::time_point to) {
    // The cast cuts off fractions, 1999 ns giving 1 us, so the stages can add up to slightly less
    // than the total.
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

}  // namespace

std::int64_t monotonic_us(std::chrono::steady_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
}

std::string StartupTiming::describe() const {
    return fmt::format(
        "Startup timing: entered at {}, instance {}, persisted state {}, kit init {}, window {}, "
        "first frame {}, total {}",
        monotonic_us(entered), us_between(entered, instance_claimed),
        us_between(instance_claimed, persisted_state_read),
        us_between(persisted_state_read, kit_ready), us_between(kit_ready, window_opened),
        us_between(window_opened, first_frame), us_between(entered, first_frame));
}

}  // namespace kelvanor::desk
