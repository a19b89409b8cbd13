#pragma once

// The lap times of a lap at its sample positions, and which of them a lap
// turned into a file of its own keeps.

#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// The lap time at every position. A time that is not finite is absent: it
// could only break the time order of the new file.
std::vector<std::optional<double>> lap_time_column(const LapView& lap,
                                                   const SamplePositions& positions);

// The flags of the positions whose lap time is present.
std::vector<bool> present_flags(const std::vector<std::optional<double>>& lap_times);

}  // namespace kelvanor::telemetry
