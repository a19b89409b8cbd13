#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::telemetry::scripting {

// The reference lap of a run and how far it is shifted for each lap of the
// outing: offsets by lap position, and one for every lap beyond the list.
struct ReferenceSettings {
    std::optional<LapHandle> reference_lap;
    std::vector<double> offsets;
    double default_offset = 0.0;

    double offset_at(std::size_t lap_position) const {
        return lap_position < offsets.size() ? offsets[lap_position] : default_offset;
    }
};

// What a pass of a run knows of the outing's laps: the laps given by the
// caller (an events script runs over these; a math script finds its own laps
// and takes only the track from the first), the reference and the axis along
// which reference offsets and comparisons apply.
struct ExecutionLaps {
    std::vector<LapPtr> laps;
    ReferenceSettings reference;
    LapAxis axis = LapAxis::Time;

    // The track the first lap was timed on: a math script finds its laps on it, and a run's
    // inputs are bound against it. None without laps or for a lap on no track.
    TrackHandle first_lap_track() const {
        return laps.empty() || !laps.front() ? nullptr : laps.front()->track();
    }
};

}  // namespace kelvanor::telemetry::scripting
