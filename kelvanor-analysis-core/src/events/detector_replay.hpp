#pragma once

#include "kelvanor-analysis-core/events/detector_query.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::analysis {

// What the admitted detector query hands to its replay.
struct DetectorReplay {
    const DetectorQuery& query;
    const SourceView& target;
    const telemetry::scripting::OutingView& outing;
    std::uint64_t confirmed = 0;
    const std::optional<ReferenceLapRequest>& reference;
    const telemetry::Lap* reference_lap = nullptr;
    const AnalysisLimits& limits;
    telemetry::ExecutionInstant deadline;
    telemetry::ExecutionInstant start;
};

// Replays the detector in an isolated session and completes `frame` with
// its status, one page of its events and its callback statistics.
application::Outcome replay_detector(application::Json frame, const DetectorReplay& replay);

}  // namespace kelvanor::analysis
