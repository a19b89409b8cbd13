#pragma once
// Which loaded outings fit the loaded track: an outing whose first position lies more than 50 km
// from the track's finish point was recorded elsewhere and is set aside with its distance, for
// the user to decide; an outing within that distance, or without any position, is added.

#include <optional>
#include <vector>

#include "kelvanor-desk/root/loaded_outing_record.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk::root {

inline constexpr double track_match_max_distance_m = 50'000.0;

struct DistantOuting {
    LoadedOutingRecord record;
    double distance_m = 0.0;
};

struct TrackMatch {
    std::vector<LoadedOutingRecord> matching;
    std::vector<DistantOuting> distant;
};

// The first sample that carries a position; nothing for a file without positions.
std::optional<telemetry::Point> first_position(const telemetry::TelemetryFile& file);

// Whether the file was recorded more than 50 km from the finish point (a file without
// positions never is).
bool recorded_far_from(const telemetry::TelemetryFile& file, const telemetry::Point& finish_point);

TrackMatch match_outings_to_track(std::vector<LoadedOutingRecord> outings,
                                  const telemetry::Point& finish_point);

}  // namespace kelvanor::desk::root
