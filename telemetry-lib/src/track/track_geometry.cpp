/*
 * Builds the flat local geometry of a track outline and projects positions onto it. recompute
 * fills a track's derived state in order: build makes points in metres around the finish point
 * with running distances and directions, and the bounds and sector distances are then taken from
 * that result. project_onto_segment is the shared step: nearest and the sector search both run it
 * over the segments and keep the closest match. A fractional index such as 2.4 means 40 percent of
 * the way from point 2 to point 3, and interpolate_at_fraction turns it into a distance.
 */
#include "telemetry-lib/track/track_geometry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {
namespace {

// Compared with a length in unit_direction but with a squared length in project_onto_segment,
// where it equals a length of 1e-6 m.
constexpr double zero_segment = 1e-12;
constexpr double boundary_tolerance = 1e-6;

LocalPoint unit_direction(LocalPoint from, LocalPoint to) {
    const double de = to.east - from.east;
    const double dn = to.north - from.north;
    const double length = std::hypot(de, dn);
    if (length <= zero_segment) {
        // Repeated points have no direction; east stands in, so the tangent stays a unit vector
        // and nothing is divided by zero.
        return {1.0, 0.0};
    }
    return {de / length, dn / length};
}

void compute_bounds(const TrackGeometry& geometry, TrackBounds& bounds, bool& valid) {
    // The limits start inverted, so the first finite point sets all four. NaN coordinates leave
    // them as they are; if nothing sets them they stay infinite and the bounds are reported as not
    // valid.
    double min_e = std::numeric_limits<double>::infinity();
    double min_n = min_e;
    double max_e = -min_e;
    double max_n = -min_e;
    for (const LocalPoint& p : geometry.xy) {
        min_e = std::min(min_e, p.east);
        min_n = std::min(min_n, p.north);
        max_e = std::max(max_e, p.east);
        max_n = std::max(max_n, p.north);
    }
    const TrackBounds as_float{static_cast<float>(min_e), static_cast<float>(min_n),
                               static_cast<float>(max_e), static_cast<float>(max_n)};
    valid = std::all_of(as_float.begin(), as_float.end(), [](float v) { return std::isfinite(v); });
    bounds = valid ? as_float : TrackBounds{};
}

// Start distance of every sector along the outline, each searched at or beyond
// the previous one so that the sector order picks the pass of a self-crossing
// outline; then the outline length.
std::optional<std::vector<double>> compute_sector_distances(const TrackGeometry& geometry,
                                                            const std::vector<Sector>& sectors,
                                                            Point origin) {
    std::vector<double> distances;
    distances.reserve(sectors.size() + 1);
    double w = 0.0;
    const std::size_t segments = geometry.point_count() - 1;
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        if (s == 0) {
            // The first sector starts at 0.0 whatever its start point says.
            distances.push_back(0.0);
            continue;
        }
        const LocalPoint start =
            project_to_local_meters(sectors[s].start_point, origin.lat, origin.lon);
        std::optional<SegmentProjection> best;
        for (std::size_t j = 0; j < segments; ++j) {
            const SegmentProjection candidate = geometry.project_onto_segment(start, j);
            // With the previous sector at 60 m, a crossing passed at 40 m and at 90 m can only
            // match at 90 m. The negated test also drops NaN, and the tolerance admits a sector
            // that starts where the previous one did despite rounding.
            if (!(w <= candidate.track_distance + boundary_tolerance)) {
                continue;
            }
            if (!best || candidate.distance < best->distance) {
                best = candidate;
            }
        }
        if (!best) {
            // Reached when no segment's closest point lies at or beyond the previous sector's
            // start; the track then has no sector distances at all.
            return std::nullopt;
        }
        // A match inside the tolerance may lie slightly before w; max keeps the distances from
        // decreasing.
        w = std::max(w, best->track_distance);
        distances.push_back(w);
    }
    // The extra entry closes the last sector: matches at 30 and 60 m on a 100 m outline give 0,
    // 30, 60, 100.
    distances.push_back(std::max(w, geometry.length()));
    return distances;
}

}  // namespace

LocalPoint project_to_local_meters(Point point, double lat0, double lon0) {
    // East metres shrink with the cosine of the origin's latitude: at 60 degrees, one degree of
    // longitude counts half as much as one of latitude.
    const double cos_lat0 = std::cos(lat0 * radians_per_degree);
    return {(point.lon - lon0) * metres_per_degree * cos_lat0,
            (point.lat - lat0) * metres_per_degree};
}

std::vector<LocalPoint> project_to_local_meters(std::span<const Point> points, double lat0,
                                                double lon0) {
    std::vector<LocalPoint> out;
    out.reserve(points.size());
    const double east_scale = metres_per_degree * std::cos(lat0 * radians_per_degree);
    for (const Point& p : points) {
        out.push_back({(p.lon - lon0) * east_scale, (p.lat - lat0) * metres_per_degree});
    }
    return out;
}

double haversine_distance(Point a, Point b) {
    const double phi_a = a.lat * radians_per_degree;
    const double phi_b = b.lat * radians_per_degree;
    const double d_phi = phi_b - phi_a;
    const double d_lambda = (b.lon - a.lon) * radians_per_degree;
    const double s_phi = std::sin(d_phi / 2.0);
    const double s_lambda = std::sin(d_lambda / 2.0);
    // Squaring the sine of the half angle makes longitudes 179.5 and -179.5 count as 1 degree
    // apart, not 359.
    const double h = s_phi * s_phi + std::cos(phi_a) * std::cos(phi_b) * s_lambda * s_lambda;
    return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * earth_radius_m;
}

double interpolate_at_fraction(std::span<const double> values, double f) {
    if (!std::isfinite(f)) {
        fail_invariant("fractional index is not finite");
    }
    const double whole = std::floor(f);
    const std::size_t i = whole < 0.0 ? 0 : static_cast<std::size_t>(whole);
    // A whole index reads one value, so the last index is valid on its own. For the values 0, 10,
    // 30 and f = 1.25 the result is 10 * 0.75 + 30 * 0.25 = 15.
    const bool is_whole = f == whole;
    if (i >= values.size() || (!is_whole && i + 1 >= values.size())) {
        fail_invariant(
            fmt::format("fractional index {} outside a list of {} values", f, values.size()));
    }
    if (is_whole) {
        return values[i];
    }
    const double u = f - whole;
    return values[i] * (1.0 - u) + values[i + 1] * u;
}

TrackGeometry TrackGeometry::build(std::span<const Point> points, double lat0, double lon0) {
    TrackGeometry geometry;
    geometry.origin = {lat0, lon0};
    if (points.size() < 2) {
        return geometry;
    }
    const std::size_t n = points.size();
    geometry.xy = project_to_local_meters(points, lat0, lon0);
    geometry.cumulative.resize(n);
    geometry.tangent.resize(n);
    geometry.normal.resize(n);
    geometry.heading.resize(n);
    geometry.cumulative[0] = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const LocalPoint a = geometry.xy[i - 1];
        const LocalPoint b = geometry.xy[i];
        geometry.cumulative[i] =
            geometry.cumulative[i - 1] + std::hypot(b.east - a.east, b.north - a.north);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The last point starts no segment, so it takes the direction of the one before it.
        const std::size_t segment = i < n - 1 ? i : n - 2;
        const LocalPoint t = unit_direction(geometry.xy[segment], geometry.xy[segment + 1]);
        geometry.tangent[i] = t;
        // The normal is the tangent turned 90 degrees to the left, and the heading is in radians
        // from east, not from north: travel due north gives normal (-1, 0) and heading pi / 2.
        geometry.normal[i] = {-t.north, t.east};
        geometry.heading[i] = std::atan2(t.north, t.east);
    }
    return geometry;
}

void TrackGeometry::recompute(Track& track) {
    if (track.points_.size() < 2) {
        track.geometry_.reset();
        track.sector_distances_.reset();
        return;
    }
    const Point origin = track.finish_point_;
    track.geometry_ = build(track.points_, origin.lat, origin.lon);
    compute_bounds(*track.geometry_, track.bounds_, track.bounds_valid_);
    track.lon_scale_ = metres_per_degree * std::cos(origin.lat * radians_per_degree);
    track.sector_distances_ = compute_sector_distances(*track.geometry_, track.sectors_, origin);
}

// Point i must have a following point. For a segment from (0, 0) to (10, 0) and p at (4, 3), t is
// 0.4, the fraction is i + 0.4 and the distance is 3.
SegmentProjection TrackGeometry::project_onto_segment(LocalPoint p, std::size_t i) const {
    const LocalPoint a = xy[i];
    const LocalPoint b = xy[i + 1];
    const double de = b.east - a.east;
    const double dn = b.north - a.north;
    const double length_sq = de * de + dn * dn;
    double t = 0.0;
    if (length_sq > zero_segment) {
        t = ((p.east - a.east) * de + (p.north - a.north) * dn) / length_sq;
        // Coordinates that are not finite place nothing: keep the segment start.
        t = t >= 0.0 ? std::min(t, 1.0) : 0.0;
    }
    SegmentProjection out;
    out.fraction = static_cast<double>(i) + t;
    out.track_distance = interpolate_at_fraction(cumulative, out.fraction);
    out.distance = std::hypot(p.east - (a.east + t * de), p.north - (a.north + t * dn));
    return out;
}

// Needs at least two points, since segment 0 is read first. The strict comparison keeps the
// earliest of equally near segments.
SegmentProjection TrackGeometry::nearest(LocalPoint position) const {
    SegmentProjection best = project_onto_segment(position, 0);
    for (std::size_t j = 1; j + 1 < xy.size(); ++j) {
        const SegmentProjection candidate = project_onto_segment(position, j);
        if (candidate.distance < best.distance) {
            best = candidate;
        }
    }
    return best;
}

}  // namespace kelvanor::telemetry
