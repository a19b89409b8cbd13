#pragma once

#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {

// The detector a file's laps are found with: against the track when one is
// given, else against the file's recorded finish point alone; nothing when the
// file has neither.
std::optional<LapDetector> file_lap_detector(const FileHandle& file, const TrackHandle& track);

// The laps of a whole file. With nothing to detect laps against, the file is
// one lap from its first to its last sample.
std::vector<Lap> whole_file_laps(const FileHandle& file, const TrackHandle& track);

}  // namespace kelvanor::telemetry
