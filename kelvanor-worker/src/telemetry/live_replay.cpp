/*
 * Runs a lap tracker over a live outing's positions in steps, so the work can be spread over
 * several calls, and then installs the result in an outing. `over` takes its starting tracker from
 * the outing, `advance_within` may be called again after returning false, and `install_into`
 * consumes the replay. The running tracker goes on to the target, while a copy taken at the sealed
 * count is what gets installed.
 */
#include "kelvanor-worker/telemetry/live_replay.hpp"

#include <algorithm>

namespace kelvanor::worker {

LiveReplay::LiveReplay(std::optional<telemetry::GapLapTracker> tracker, std::uint64_t sealed)
    : tracker_(std::move(tracker)), sealed_target_(sealed) {
    // `advance_within` keeps the sealed state only when a step starts below the target, which
    // cannot happen at 0, so it is kept here.
    if (sealed_target_ == 0)
        sealed_tracker_ = tracker_;
}

LiveReplay LiveReplay::over(const telemetry::LiveOuting& outing, telemetry::TrackHandle track) {
    return LiveReplay(outing.prepare_lap_state(std::move(track)).tracker, outing.sealed_count());
}

void LiveReplay::track_to(std::uint64_t position) {
    std::vector<telemetry::Lap> laps = tracker_->advance_to(position);
    produced_.reserve(produced_.size() + laps.size());
    for (telemetry::Lap& lap : laps)
        produced_.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
}

bool LiveReplay::advance_within(std::uint64_t target, ExecutionTime deadline,
                                const std::function<ExecutionTime()>& now) {
    while (cursor_ < target) {
        if (now() > deadline)
            return false;
        const std::uint64_t from = cursor_;
        cursor_ = std::min(cursor_ + step_positions, target);
        if (!tracker_)
            continue;
        // A step that passes the sealed samples stops there once to keep the sealed state.
        if (from < sealed_target_ && sealed_target_ <= cursor_) {
            // With 100 sealed, a step from 90 to 130 tracks to 100, copies, then tracks to 130.
            track_to(sealed_target_);
            sealed_tracker_ = tracker_;
            sealed_laps_ = produced_.size();
        }
        track_to(cursor_);
    }
    return true;
}

std::optional<telemetry::LiveFrameOutcome> LiveReplay::install_into(
    telemetry::LiveOuting& outing) && {
    if (!tracker_)
        return outing.install_lap_state({});
    if (!sealed_tracker_)
        return std::nullopt;
    // Drops laps found after the sealed point, matching the sealed tracker.
    produced_.resize(sealed_laps_);
    return outing.install_lap_state(telemetry::LiveLapState{.tracker = std::move(sealed_tracker_),
                                                            .laps = std::move(produced_),
                                                            .sealed_lap_count = sealed_laps_});
}

}  // namespace kelvanor::worker
