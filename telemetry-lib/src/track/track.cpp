/*
 * Holds a track's outline and sectors and matches positions against the outline. The constructor
 * stores its inputs and then derives the geometry that the position methods read; with fewer than
 * two points there is no geometry, and those methods return an empty result or false. Tracking
 * begins with a search of the whole outline in start_tracking, whose state advance_position then
 * moves forward within a window set by the odometer. Local positions are metres around the finish
 * point, the same origin the geometry is built on.
 */
#include "telemetry-lib/track/track.hpp"

#include <algorithm>
#include <cmath>
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t min_points = 2;
constexpr std::size_t max_points = 4096;
constexpr std::size_t min_sectors = 1;
constexpr std::size_t max_sectors = 64;
constexpr std::size_t max_name_bytes = 1024;
constexpr double empty_progress = 1e-6;
constexpr double default_window_m = 30.0;
constexpr double max_slack_m = 15.0;

void require_sectors(const std::vector<Sector>& sectors) {
    if (sectors.empty()) {
        fail_invariant("assertion failed: !sectors.is_empty()");
    }
}

bool valid_coordinates(Point p) {
    return std::isfinite(p.lat) && std::isfinite(p.lon) && std::abs(p.lat) <= 90.0 &&
           std::abs(p.lon) <= 180.0;
}

}  // namespace

Track::Track(double finish_lat, double finish_lon, std::vector<Point> points,
             std::vector<Sector> sectors, std::string name)
    : finish_point_{finish_lat, finish_lon},
      points_(std::move(points)),
      sectors_(std::move(sectors)),
      name_(std::move(name)) {
    require_sectors(sectors_);
    // Runs last because it reads the finish point, points and sectors from the members.
    TrackGeometry::recompute(*this);
}

// Limits are inclusive and come first, so an outline of 4097 points is refused before its
// coordinates are scanned.
std::expected<void, std::string> Track::validate_for_analysis() const {
    const bool counts_ok = points_.size() >= min_points && points_.size() <= max_points &&
                           sectors_.size() >= min_sectors && sectors_.size() <= max_sectors;
    const bool names_ok = name_.size() <= max_name_bytes &&
                          std::all_of(sectors_.begin(), sectors_.end(), [](const Sector& s) {
                              return !s.name || s.name->size() <= max_name_bytes;
                          });
    if (!counts_ok || !names_ok) {
        return std::unexpected(std::string(track_limits_message));
    }
    const bool coordinates_ok = valid_coordinates(finish_point_) &&
                                std::all_of(points_.begin(), points_.end(), valid_coordinates) &&
                                std::all_of(sectors_.begin(), sectors_.end(), [](const Sector& s) {
                                    return valid_coordinates(s.start_point);
                                });
    if (!coordinates_ok) {
        return std::unexpected(std::string(invalid_coordinates_message));
    }
    return {};
}

std::optional<TrackingStart> Track::start_tracking(Point position) const {
    if (!geometry_) {
        return std::nullopt;
    }
    const LocalPoint local =
        project_to_local_meters(position, finish_point_.lat, finish_point_.lon);
    const SegmentProjection nearest = geometry_->nearest(local);
    TrackingStart start;
    // The odometer reference starts at 0.0, so the first advance counts the whole odometer reading
    // as progress.
    start.state = {nearest.fraction, nearest.track_distance, 0.0};
    start.track_distance = nearest.track_distance;
    start.position = local;
    return start;
}

bool Track::advance_position(TrackPositionState& state, LocalPoint position,
                             double odometer) const {
    if (!geometry_) {
        return false;
    }
    const TrackGeometry& g = *geometry_;
    const double progress = odometer - state.reference;
    // Progress of 5 m searches 10 m ahead; a standstill or a falling odometer gets the default 30
    // m.
    const double window = progress < empty_progress ? default_window_m : 2.0 * progress;

    // Segments whose start lies inside the window beyond the current distance.
    const auto within =
        std::upper_bound(g.cumulative.begin(), g.cumulative.end(), state.distance + window);
    const std::ptrdiff_t b = within - g.cumulative.begin();
    const std::ptrdiff_t last_segment = static_cast<std::ptrdiff_t>(g.point_count()) - 2;
    // b counts the outline points at or before the limit, so b - 1 is the last segment to try.
    // With points at 0, 10, 20 and 30 m and a limit of 15 m, b is 2 and e is 1.
    const std::ptrdiff_t e = std::min(std::max<std::ptrdiff_t>(b - 1, 0), last_segment);
    // A state off the outline (never one this tracker made) restarts at its start.
    if (!(state.fraction >= 0.0 && state.fraction <= static_cast<double>(last_segment + 1))) {
        state.fraction = 0.0;
    }
    // At the very end of the outline s is one past the last segment, so the loop does not run and
    // the state stays there.
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(std::floor(state.fraction));

    std::optional<SegmentProjection> candidate;
    for (std::ptrdiff_t j = s; j <= e; ++j) {
        const SegmentProjection p = g.project_onto_segment(position, static_cast<std::size_t>(j));
        // A segment can start inside the window and still match beyond it. Matches behind the
        // state count as 0 and pass here.
        if (std::max(p.track_distance - state.distance, 0.0) > window) {
            continue;
        }
        if (!candidate || p.distance < candidate->distance) {
            candidate = p;
        }
    }

    // The position never moves backwards along the outline.
    const double old_distance = state.distance;
    if (candidate && candidate->fraction >= state.fraction) {
        state.fraction = candidate->fraction;
    }
    state.distance = interpolate_at_fraction(g.cumulative, state.fraction);
    const double matched = std::max(state.distance - old_distance, 0.0);
    // Progress that the outline did not account for is carried over, up to 15 m. With an odometer
    // of 105, a reference of 100 and 3 m matched, slack is 2 and the reference becomes 103, so the
    // next call counts those 2 m again.
    const double slack = std::clamp(progress - matched, 0.0, max_slack_m);
    state.reference = odometer - slack;
    return true;
}

std::optional<NearestTrackPoint> Track::nearest_track_distance(Point position) const {
    if (!geometry_) {
        return std::nullopt;
    }
    const LocalPoint local =
        project_to_local_meters(position, finish_point_.lat, finish_point_.lon);
    const SegmentProjection nearest = geometry_->nearest(local);
    return NearestTrackPoint{nearest.track_distance, nearest.distance};
}

bool operator==(const Track& a, const Track& b) {
    // The derived geometry is left out, as it follows from the finish point, points and sectors
    // compared here.
    return a.finish_point_ == b.finish_point_ && a.points_ == b.points_ &&
           a.sectors_ == b.sectors_ && a.name_ == b.name_ && a.rotation_ == b.rotation_ &&
           a.preserved_sections_ == b.preserved_sections_;
}

}  // namespace kelvanor::telemetry
