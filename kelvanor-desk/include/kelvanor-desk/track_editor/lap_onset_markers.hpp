#pragma once
// Where the corners of a recorded lap begin, as distances along the outline built from it: the
// braking and lift onsets the lap's speed (its change over time is the longitudinal
// acceleration) and its throttle and brake show. The sector rows measure their place against
// them ("120 m before braking").

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk/track_editor/sector_entries.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk {

// m/s² at each position from the speed at its neighbours (one-sided at the ends); none when the
// lap gives no speed at all.
std::optional<std::vector<std::optional<double>>> speed_change_series(
    const telemetry::LapView& lap, const std::vector<double>& positions);

// In lap order; empty without outline distances or onsets.
std::vector<TrackCuePoint> lap_onset_markers(const telemetry::Lap& lap,
                                             std::span<const double> outline_distances);

// The same onsets as distances along the track the lap was measured on (onsets the lap cannot
// place on it are left out), sorted by distance: the markers of an existing track opened with one
// of its laps.
std::vector<TrackCuePoint> lap_markers_on_track(const telemetry::Lap& lap);

}  // namespace kelvanor::desk
