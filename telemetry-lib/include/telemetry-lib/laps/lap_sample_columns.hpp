#pragma once

// Columns of a lap read at its sample positions, as a lap turned into a file
// of its own needs them. Masked columns have one element per position whose
// flag is set (the walk stops where the positions or the flags end).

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

std::vector<bool> discontinuity_column(const LapView& lap, const SamplePositions& positions,
                                       const std::vector<bool>& present);
std::vector<std::optional<double>> heading_column(const LapView& lap,
                                                  const SamplePositions& positions,
                                                  const std::vector<bool>& present);
std::vector<std::optional<double>> speed_column(const LapView& lap,
                                                const SamplePositions& positions,
                                                const std::vector<bool>& present);
std::vector<std::optional<Point>> position_column(const LapView& lap,
                                                  const SamplePositions& positions,
                                                  const std::vector<bool>& present);
std::vector<std::optional<double>> distance_column(const LapView& lap,
                                                   const SamplePositions& positions,
                                                   const std::vector<bool>& present);

}  // namespace kelvanor::telemetry
