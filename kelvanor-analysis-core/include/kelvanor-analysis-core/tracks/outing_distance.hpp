#pragma once

// How far an outing lies from a track: from its recorded finish line, else
// its first position, to the track's finish line. An outing more than 50 km
// away is far, and is timed against the track only when the user says so.

#include <optional>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::analysis {

inline constexpr double far_from_track_m = 50'000.0;

// The distance in metres when the outing is far; nothing when it is near or
// has no position at all.
std::optional<double> far_distance(const telemetry::TelemetryFile& file,
                                   const telemetry::Track& track);

}  // namespace kelvanor::analysis
