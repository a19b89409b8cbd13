/*
 * Builds a track from a whole recorded file by thinning its GPS positions into an outline and
 * placing one unnamed sector at the finish point.
 */
#include "kelvanor-desk/track_editor/track_from_outing.hpp"

#include <memory>
#include <vector>

#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {

namespace {

// Closer points add nothing to the outline but its size.
constexpr double outline_spacing_m = 1.0;

}  // namespace

telemetry::TrackHandle track_from_outing(const telemetry::TelemetryFile& file, std::string name) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto position = file.position_at_sample(i);
        // Distance is measured from the last kept point, not the previous sample: along a
        // straight, positions at 0, 0.6 and 1.2 m keep the first and third.
        if (position && (outline.empty() || telemetry::haversine_distance(
                                                outline.back(), *position) >= outline_spacing_m)) {
            outline.push_back(*position);
        }
    }
    // Callers get a null handle when fewer than two points remain.
    if (outline.size() < 2) {
        return nullptr;
    }
    // Read before the outline is moved away below.
    const telemetry::Point finish = file.finish_point().value_or(outline.front());
    std::vector<telemetry::Sector> sectors{telemetry::Sector{std::nullopt, finish}};
    return std::make_shared<const telemetry::Track>(finish.lat, finish.lon, std::move(outline),
                                                    std::move(sectors), std::move(name));
}

}  // namespace kelvanor::desk
