/*
 * Turns a track's latitude and longitude points into an outline in local metres, with running
 * distances and a lap length when the ends meet. The projected points, the running distances and
 * the source points share one index, so an index found by the nearest-point search is valid in all
 * three.
 */
#include "kelvanor-desk/track_editor/editor_outline.hpp"

#include <cmath>
#include <limits>

#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {

namespace {

double straight(telemetry::LocalPoint a, telemetry::LocalPoint b) {
    return std::hypot(b.east - a.east, b.north - a.north);
}

}  // namespace

// A linear scan on squared distance, which orders points as the distance would without a root. On
// a tie the lowest index wins, and an empty outline gives no index.
std::optional<std::size_t> EditorOutline::nearest_point(telemetry::LocalPoint at) const {
    std::optional<std::size_t> nearest;
    double nearest_d2 = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < projected.size(); ++i) {
        const double de = projected[i].east - at.east;
        const double dn = projected[i].north - at.north;
        const double d2 = de * de + dn * dn;
        if (!nearest || d2 < nearest_d2) {
            nearest_d2 = d2;
            nearest = i;
        }
    }
    return nearest;
}

std::vector<double> cumulative_distances(std::span<const telemetry::LocalPoint> points) {
    std::vector<double> distances;
    distances.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        distances.push_back(i == 0 ? 0.0 : distances.back() + straight(points[i - 1], points[i]));
    return distances;
}

EditorOutline build_editor_outline(std::vector<telemetry::Point> points,
                                   std::optional<telemetry::Point> origin) {
    EditorOutline outline;
    // Without a given origin the first point serves; with no points either, the origin stays empty
    // and nothing is projected.
    if (!origin && !points.empty())
        origin = points.front();
    outline.origin = origin;
    if (origin)
        outline.projected = telemetry::project_to_local_meters(points, origin->lat, origin->lon);
    outline.cumulative_distances = cumulative_distances(outline.projected);
    if (!outline.projected.empty()) {
        const double gap = straight(outline.projected.back(), outline.projected.front());
        outline.closed = gap <= outline_closure_m;
        // The running distances stop at the last point, so the closing gap is added: 990 m with a
        // 10 m gap gives a 1000 m lap.
        if (outline.closed)
            outline.lap_length = gap + outline.cumulative_distances.back();
    }
    // Moved last, because the projection above still reads the points.
    outline.points = std::make_shared<const std::vector<telemetry::Point>>(std::move(points));
    return outline;
}

std::vector<double> lap_distances_from(std::span<const telemetry::Point> points,
                                       std::size_t start) {
    const std::size_t n = points.size();
    if (start >= n)
        return {};
    const auto projected =
        telemetry::project_to_local_meters(points, points[start].lat, points[start].lon);
    std::vector<double> distances(n, 0.0);
    for (std::size_t step = 1; step < n; ++step) {
        // Wraps past the end: with four points and start 2 the order is 3, 0, 1, each adding to
        // the one before, while point 2 keeps 0.
        const std::size_t i = (start + step) % n;
        const std::size_t before = (start + step - 1) % n;
        distances[i] = distances[before] + straight(projected[before], projected[i]);
    }
    return distances;
}

}  // namespace kelvanor::desk
