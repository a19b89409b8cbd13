#pragma once
// How long the start took up to the main window's first frame, step by step, logged once as
// "Startup timing: ..." so that slow starts can be told apart on users' machines and measured by
// the start-up benchmark. Times are microseconds on the monotonic clock.

#include <chrono>
#include <cstdint>
#include <string>

namespace kelvanor::desk {

struct StartupTiming {
    using Clock = std::chrono::steady_clock;
    Clock::time_point entered = Clock::now();
    Clock::time_point instance_claimed;  // logs, command line, single instance, staging folder
    Clock::time_point persisted_state_read;
    Clock::time_point kit_ready;
    Clock::time_point window_opened;  // the launch: window, services, workspace, request
    Clock::time_point first_frame;

    // "Startup timing: entered at <monotonic µs>, instance <µs>, persisted state <µs>,
    // kit init <µs>, window <µs>, first frame <µs>, total <µs>".
    std::string describe() const;
};

// The monotonic clock as microseconds since its own epoch, as other processes read it too.
std::int64_t monotonic_us(std::chrono::steady_clock::time_point when);

}  // namespace kelvanor::desk
