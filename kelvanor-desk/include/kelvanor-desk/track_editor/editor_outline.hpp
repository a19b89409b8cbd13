#pragma once
// The outline the track editor works on: the geographic points in driving order (shared, so that
// a save snapshot holds the very same list), their projection into metres around the first
// point, the distance along the outline to every point, and whether the outline closes on itself
// (its ends at most 100 m apart), with the lap length that closing gives.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

using SharedPoints = std::shared_ptr<const std::vector<telemetry::Point>>;

// Ends of an outline this close (metres) are one loop.
inline constexpr double outline_closure_m = 100.0;

struct EditorOutline {
    SharedPoints points = std::make_shared<const std::vector<telemetry::Point>>();
    std::optional<telemetry::Point> origin;
    std::vector<telemetry::LocalPoint> projected;
    std::vector<double> cumulative_distances;
    bool closed = false;
    double lap_length = 0.0;  // meaningful only when closed

    std::size_t size() const { return projected.size(); }
    // The outline point nearest to a point in metres; none on an empty outline.
    std::optional<std::size_t> nearest_point(telemetry::LocalPoint at) const;
};

// Projected around `origin` (the first point when none is given).
EditorOutline build_editor_outline(std::vector<telemetry::Point> points,
                                   std::optional<telemetry::Point> origin = std::nullopt);

// c[0] = 0, then each point adds its straight distance from the one before.
std::vector<double> cumulative_distances(std::span<const telemetry::LocalPoint> points);

// Metres along the outline from `start` forward, wrapping past the last point to the first; the
// segment back to the start is not added. Empty when `start` names no point.
std::vector<double> lap_distances_from(std::span<const telemetry::Point> points, std::size_t start);

}  // namespace kelvanor::desk
