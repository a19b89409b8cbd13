/*
 * Sorts loaded outings by whether they were recorded near a track, measuring from the first known
 * position of each file to the track's finish point.
 */
#include "kelvanor-desk/root/track_match.hpp"

#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk::root {

std::optional<telemetry::Point> first_position(const telemetry::TelemetryFile& file) {
    const std::uint64_t count = file.sample_count();
    // Samples without a position are skipped, as a recording may start before one is known; a file
    // without samples gives nothing.
    for (std::uint64_t index = 0; index < count; ++index) {
        if (auto position = file.position_at_sample(index)) {
            return position;
        }
    }
    return std::nullopt;
}

namespace {

// How far from the finish point the file was recorded; a file without positions counts as at it.
double distance_to(const telemetry::TelemetryFile& file, const telemetry::Point& finish_point) {
    const auto position = first_position(file);
    return position ? telemetry::haversine_distance(*position, finish_point) : 0.0;
}

}  // namespace

bool recorded_far_from(const telemetry::TelemetryFile& file, const telemetry::Point& finish_point) {
    // An outing exactly at the limit still belongs to the track, here and in
    // match_outings_to_track.
    return distance_to(file, finish_point) > track_match_max_distance_m;
}

TrackMatch match_outings_to_track(std::vector<LoadedOutingRecord> outings,
                                  const telemetry::Point& finish_point) {
    TrackMatch match;
    // Both result lists keep the order of the input, and the records are moved, not copied.
    for (LoadedOutingRecord& outing : outings) {
        const double distance_m = distance_to(outing.file, finish_point);
        if (distance_m > track_match_max_distance_m) {
            match.distant.push_back({std::move(outing), distance_m});
        } else {
            match.matching.push_back(std::move(outing));
        }
    }
    return match;
}

}  // namespace kelvanor::desk::root
