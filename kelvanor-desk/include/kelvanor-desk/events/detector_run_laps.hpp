#pragma once
// What a detector run knows of laps: the outing's laps, over which an events script runs, and,
// for a detector whose script reads the reference lap, the selection's reference lap shifted for
// each lap of the outing by the reference's offset minus the lap's own on the cursor's axis.
// The reference is captured when a preparation pass starts; its identity and the shifts are the
// run's lap inputs, so a run is made again once the reference or an offset moves.

#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"

namespace kelvanor::desk {

struct DetectorReference {
    std::optional<telemetry::LapHandle> lap{};  // the reference lap's data
    kui::EntityId identity = 0;                 // 0: no reference lap
    telemetry::LapAxis axis = telemetry::LapAxis::TrackDistance;
};

// The selection's reference lap with its data and the cursor's axis; none when there is no
// reference lap or its data is gone.
DetectorReference capture_detector_reference(const kui::App& app);

// Whether a detector's script reads the reference lap.
bool detector_reads_reference_lap(const PreparedDetector& detector);
// Whether any resolved detector of the list does.
bool any_detector_reads_reference_lap(const PreparedDetectors& prepared);

struct DetectorRunLaps {
    telemetry::scripting::ExecutionLaps laps{};
    std::vector<double> lap_inputs{};
    double shift = 0.0;  // the reference lap's own offset
};

// The laps of one run of the detector over the outing's laps (in lap order).
DetectorRunLaps detector_run_laps(const kui::App& app,
                                  const std::vector<kui::Entity<RevisionedLap>>& outing_laps,
                                  const PreparedDetector& detector,
                                  const DetectorReference& reference);

}  // namespace kelvanor::desk
