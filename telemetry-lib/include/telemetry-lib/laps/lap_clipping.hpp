#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// The property of a clipped file that names the regular lap it came from.
inline constexpr const char* kSourceLapNumberKey = "kelvanor.source_lap_number";

// A telemetry file of its own holding exactly one lap: its whole samples, with
// samples added at both ends (the neighbouring source samples, or the lap's
// own values at its start and end), time and distance rebased to start at 0,
// the overlapping events cut to the lap, the discontinuities inside it, and
// the source's properties. `video_info`, when given, has one entry per whole
// sample of the lap that has a time. Errors only when the result cannot be a
// valid file (an internal fault).
std::expected<FileHandle, std::string> clip_to_file(const LapView& view, std::string name,
                                                    std::vector<std::string> attached_names,
                                                    std::optional<VideoPositions> video_info);

}  // namespace kelvanor::telemetry
