#pragma once
// Where the corners of a recorded lap begin, as distances along the outline built from it: the
// braking and lift onsets its longitudinal acceleration (the derived "Longitudinal G", split at
// the file's gaps) and its throttle and brake show. The sector rows measure their place against
// them ("120 m before braking").

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk/track_editor/sector_entries.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk {

// The lap's derived longitudinal acceleration (m/s²) at each of the given lap positions, which
// are some of its own sample positions in order; none when the lap cannot derive it.
std::optional<std::vector<std::optional<double>>> longitudinal_g_series(
    const telemetry::LapView& lap, const std::vector<double>& positions);

// In lap order; empty without outline distances or onsets.
std::vector<TrackCuePoint> lap_onset_markers(const telemetry::Lap& lap,
                                             std::span<const double> outline_distances);

// The same onsets as distances along the track the lap was measured on (onsets the lap cannot
// place on it are left out), sorted by distance: the markers of an existing track opened with one
// of its laps.
std::vector<TrackCuePoint> lap_markers_on_track(const telemetry::Lap& lap);

}  // namespace kelvanor::desk
