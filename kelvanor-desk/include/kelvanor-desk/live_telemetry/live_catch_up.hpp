#pragma once
// The laps of a live outing found anew against another track, off the UI thread: the job is
// prepared on the UI thread from the outing's samples as they stand, advanced on the background
// executor 256 samples at a time (a newer job cancels it between two steps), and installed on
// the UI thread, where the samples that arrived meanwhile are timed too.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"
#include "telemetry-lib/live/gap_lap_tracker.hpp"
#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::desk::live_telemetry {

// Samples one background step times; cancellation is checked before every step.
inline constexpr std::uint64_t live_catch_up_step_samples = 256;
// Samples the outing may have grown by during a run for its job to be installed at once; a
// larger backlog is timed in the background first.
inline constexpr std::uint64_t live_catch_up_backlog_samples = 128;

struct LiveCatchUpJob {
    // The controller's track generation when it was prepared: a newer change makes it stale.
    std::uint64_t track_generation = 0;
    // The settled samples to time: they no longer change while the outing grows.
    std::uint64_t target = 0;
    // The samples timed so far.
    std::uint64_t timed = 0;
    std::optional<telemetry::GapLapTracker> tracker;
    std::vector<telemetry::LapPtr> laps{};
    // Cancelled by the next track change.
    CancellationToken track_token{};

    // Times the samples up to `target`, a step at a time; false once the job is cancelled.
    bool process_live_chunks() {
        while (tracker && timed < target) {
            if (track_token.is_cancelled())
                return false;
            timed = std::min(timed + live_catch_up_step_samples, target);
            for (telemetry::Lap& lap : tracker->advance_to(timed))
                laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
        }
        return !track_token.is_cancelled();
    }
    // The lap state to install: the tracker at `target` with the laps it found.
    telemetry::LiveLapState into_lap_state() && {
        const std::uint64_t found = laps.size();
        return {.tracker = std::move(tracker), .laps = std::move(laps), .sealed_lap_count = found};
    }
};

}  // namespace kelvanor::desk::live_telemetry
