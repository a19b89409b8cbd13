/*
 * Measures how far a recording lies from a track's finish point and reports the distance when it
 * exceeds a threshold.
 */
#include "kelvanor-analysis-core/tracks/outing_distance.hpp"

#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::analysis {
namespace {

// Prefers the file's finish point, otherwise takes the first sample that has a position.
std::optional<telemetry::Point> reference_point(const telemetry::TelemetryFile& file) {
    if (auto finish = file.finish_point()) {
        return finish;
    }
    const std::uint64_t count = file.sample_count();
    for (std::uint64_t index = 0; index < count; ++index) {
        if (auto position = file.position_at_sample(index)) {
            return position;
        }
    }
    return std::nullopt;
}

}  // namespace

// An empty result means either that the file has no position or that the track is near enough; a
// distance equal to the threshold counts as near.
std::optional<double> far_distance(const telemetry::TelemetryFile& file,
                                   const telemetry::Track& track) {
    const auto point = reference_point(file);
    if (!point) {
        return std::nullopt;
    }
    const double distance = telemetry::haversine_distance(*point, track.finish_point());
    if (distance > far_from_track_m) {
        return distance;
    }
    return std::nullopt;
}

}  // namespace kelvanor::analysis
