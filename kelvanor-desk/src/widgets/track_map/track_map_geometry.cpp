/*
 * Places laps and the track centre line on a flat local plane and converts between that plane and
 * the panel. A lap becomes a path of positions, optional points and breaks kept at equal length,
 * which can be extended as the lap grows. Extents gathered from points or paths feed the fit,
 * whose transform maps points to the screen and back. The track's points paired with their
 * distances serve to put a lap on the centre line and to find the track point under the pointer.
 */
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk::widgets {

namespace {

// Places the samples from `first` on, breaking the line after every gap in the recording.
void place_samples(LapPath& path, const telemetry::LapView& lap,
                   const telemetry::SamplePositions& samples, std::size_t first,
                   const telemetry::LocalFrame& frame, GpsSensorOffset sensor) {
    const std::size_t count = samples.size();
    path.positions.reserve(count);
    path.points.reserve(count);
    path.breaks.reserve(count);
    std::vector<bool> flags;
    // A recorded lap lies in its one file: one without gaps breaks nothing, and no sample needs
    // locating.
    const auto* recorded = dynamic_cast<const telemetry::Lap*>(&lap);
    const bool gapless =
        recorded != nullptr && recorded->file && recorded->file->discontinuities().empty();
    // Only the samples from `first` on are examined, so flags[0] belongs to sample `first` and the
    // loop below reads flags[i - first]. The gap state is kept in the path and so travels with it
    // from one call to the next.
    if (!gapless && first < count) {
        std::vector<std::size_t> keys(count - first);
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = first + i;
        DiscontinuityCache cache;
        flags = discontinuity_flags(
            keys,
            [&](std::size_t key) -> std::optional<PathPointSample> {
                const auto at = lap.locate(samples.at(key));
                if (!at || !at->file)
                    return std::nullopt;
                return PathPointSample{at->file.get(), at->index};
            },
            [](const void* file) {
                return static_cast<const telemetry::TelemetryFile*>(file)->discontinuities();
            },
            cache, path.gap);
    }
    for (std::size_t i = first; i < count; ++i) {
        const double position = samples.at(i);
        // An outstanding break is kept in the path, not in a local, so it survives until a later
        // call if the samples run out first. With a gap flagged at sample 5 and no position until
        // sample 7, breaks[5] and breaks[6] are false and breaks[7] is true.
        path.pending_break = path.pending_break || (!flags.empty() && flags[i - first]);
        auto point = lap_point_at(lap, position, frame, sensor);
        // The break waits for the next point that has a position.
        const bool breaks = point && path.pending_break;
        if (point)
            path.pending_break = false;
        // A sample without a position still gets an entry in all three lists, because index i must
        // mean the same sample in each of them.
        path.positions.push_back(position);
        path.points.push_back(point);
        path.breaks.push_back(breaks);
    }
}

}  // namespace

LapPath lap_path(const telemetry::LapView& lap, const telemetry::LocalFrame& frame,
                 GpsSensorOffset sensor) {
    LapPath path;
    place_samples(path, lap, lap.all_sample_positions(), 0, frame, sensor);
    return path;
}

// Extends a copy of an earlier path by the samples added since, or returns nullopt when the lap
// has fewer samples than before or its first or last earlier sample no longer matches. Only those
// two are compared, so the check costs the same however long the lap is. The comparison is exact:
// another frame or sensor offset that shifts either point rules the earlier path out.
std::optional<LapPath> grown_lap_path(const LapPath& earlier, const telemetry::LapView& lap,
                                      const telemetry::LocalFrame& frame, GpsSensorOffset sensor) {
    const telemetry::SamplePositions samples = lap.all_sample_positions();
    const std::size_t kept = earlier.positions.size();
    if (samples.size() < kept)
        return std::nullopt;
    // The lap's positions count from its start: a lap that grew still places its first and its
    // last earlier sample where they were.
    const auto same_at = [&](std::size_t i) {
        const auto point = lap_point_at(lap, samples.at(i), frame, sensor);
        const auto& was = earlier.points[i];
        return samples.at(i) == earlier.positions[i] && point.has_value() == was.has_value() &&
               (!point || (point->x == was->x && point->y == was->y));
    };
    // An empty earlier path has nothing to compare, and kept - 1 would wrap around; the whole lap
    // is then placed from sample 0.
    if (kept > 0 && (!same_at(0) || !same_at(kept - 1)))
        return std::nullopt;
    // The copy brings the pending break and gap state along, so a gap at the seam between old and
    // new samples is not lost.
    LapPath path = earlier;
    place_samples(path, lap, samples, kept, frame, sensor);
    return path;
}

// Gives nullopt for a missing or non-finite position, so the points that reach paths and extents
// come from finite coordinates. The heading is looked up only when the sensor offset moves the
// point.
std::optional<Vec2> lap_point_at(const telemetry::LapView& lap, double position,
                                 const telemetry::LocalFrame& frame, GpsSensorOffset sensor) {
    const auto geo = lap.geo_position_at(position);
    if (!geo || !std::isfinite(geo->lat) || !std::isfinite(geo->lon))
        return std::nullopt;
    const Vec2 logged = frame.to_local(*geo);
    if (!sensor.moves())
        return logged;
    return sensor_corrected(logged, lap.heading_at(position), sensor);
}

void MapExtent::add(Vec2 p) {
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
}

void MapExtent::add(const LapPath& path) {
    for (const auto& point : path.points)
        if (point)
            add(*point);
}

void MapExtent::add(const MapExtent& other) {
    // The corners of an empty extent stand for no point; adding them would stretch this one to a
    // place where nothing lies.
    if (other.empty)
        return;
    add(other.min);
    add(other.max);
}

namespace {

struct Turn {
    double cos = 1.0;
    double sin = 0.0;
};

// An upright map turns by exactly nothing, so its points stay exactly where they were.
Turn turn_of(double degrees) {
    if (degrees == 0.0 || !std::isfinite(degrees))
        return {};
    const double radians = degrees * std::numbers::pi / 180.0;
    return {std::cos(radians), std::sin(radians)};
}

}  // namespace

// Turns clockwise on the map, whose y axis points up: (1, 0) turned by 90 degrees becomes (0, -1).
// unturned_by is the exact inverse and takes it back to (1, 0), so a sign changed in one must
// change in the other.
Vec2 turned_by(Vec2 p, double degrees) {
    const Turn t = turn_of(degrees);
    return {p.x * t.cos + p.y * t.sin, -p.x * t.sin + p.y * t.cos};
}

Vec2 unturned_by(Vec2 p, double degrees) {
    const Turn t = turn_of(degrees);
    return {p.x * t.cos - p.y * t.sin, p.x * t.sin + p.y * t.cos};
}

MapProjection::MapProjection(const MapTransform& transform)
    : scale_(transform.scale),
      map_centre_(transform.map_centre),
      screen_x_(transform.screen_centre.x),
      screen_y_(transform.screen_centre.y) {
    const Turn turn = turn_of(transform.rotation_deg);
    cos_ = turn.cos;
    sin_ = turn.sin;
}

// Works out the sine and cosine anew at each call; for many points under one transform, a single
// MapProjection does that once.
kui::Point MapTransform::to_screen(Vec2 p) const {
    return MapProjection(*this)(p);
}

// Undoes the projection in reverse order: screen centre, scale and the flipped y axis first, then
// the turn, then the map centre. The scale must not be zero. With centre (100, 100), scale 2 and
// no turn, the screen point (120, 80) lies 10 right of and 10 above the map centre.
Vec2 MapTransform::to_map(kui::Point at) const {
    const Vec2 r{(at.x - screen_centre.x) / scale, -(at.y - screen_centre.y) / scale};
    const Vec2 d = unturned_by(r, rotation_deg);
    return {map_centre.x + d.x, map_centre.y + d.y};
}

MapTransform fit_map(const MapExtent& extent, kui::Bounds panel, float inset, double rotation_deg) {
    MapTransform transform;
    transform.screen_centre = panel.center();
    transform.rotation_deg = rotation_deg;
    if (extent.empty)
        return transform;
    transform.map_centre = {(extent.min.x + extent.max.x) / 2.0,
                            (extent.min.y + extent.max.y) / 2.0};
    // The turned extent's box: every turned corner lies within it.
    const Turn t = turn_of(rotation_deg);
    // An extent of 100 by 50 turned by 90 degrees needs a box of 50 by 100. In a panel of 240 by
    // 220 with an inset of 10 the room is 220 by 200, so the scale is the smaller of 4.4 and 2.
    const double w = extent.max.x - extent.min.x;
    const double h = extent.max.y - extent.min.y;
    const double width = std::abs(t.cos) * w + std::abs(t.sin) * h;
    const double height = std::abs(t.sin) * w + std::abs(t.cos) * h;
    const double room_x = std::max(0.0, static_cast<double>(panel.size.width) - 2.0 * inset);
    const double room_y = std::max(0.0, static_cast<double>(panel.size.height) - 2.0 * inset);
    // A side of zero length sets no limit, so a straight line is fitted by its other side alone. A
    // single point leaves the scale infinite, and a panel with no room inside its insets gives
    // zero; both end up as 1.
    double scale = std::numeric_limits<double>::infinity();
    if (width > 0.0)
        scale = room_x / width;
    if (height > 0.0)
        scale = std::min(scale, room_y / height);
    transform.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    return transform;
}

TrackOnPlane track_on_plane(const telemetry::Track& track, const telemetry::LocalFrame& frame) {
    TrackOnPlane placed;
    placed.points.reserve(track.points().size());
    for (const telemetry::Point& point : track.points())
        placed.points.push_back(frame.to_local(point));
    // Without geometry the distances stay empty, and both interpolate_path_point and
    // nearest_track_point then find nothing.
    if (track.geometry())
        placed.distances = track.geometry()->cumulative;
    return placed;
}

// Finds the point at a distance along the line, whose distances must ascend. Distances beyond
// either end are held at that end. The angle is that of the segment in radians, so it jumps from
// one segment to the next instead of blending.
std::optional<PathPoint> interpolate_path_point(const TrackOnPlane& line, double distance) {
    const std::vector<double>& s = line.distances;
    const std::size_t n = s.size();
    if (n != line.points.size() || n < 2 || !std::isfinite(distance))
        return std::nullopt;
    const double x = std::clamp(distance, s.front(), s.back());
    // Picks the segment that ends at the first distance not below x. For distances 0, 10 and 20, x
    // = 15 gives k = 2, j = 1 and r = 0.5, while x = 10 gives j = 0 and r = 1, which is the middle
    // point.
    const auto k = static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), x) - s.begin());
    const std::size_t j = k == 0 ? 0 : (k < n ? k - 1 : n - 2);
    constexpr double same_distance = 0x1p-52;
    const double step = s[j + 1] - s[j];
    // Two points at the same distance would mean dividing by zero, so the first of them is taken.
    const double r =
        std::abs(step) <= same_distance ? 0.0 : std::clamp((x - s[j]) / step, 0.0, 1.0);
    const Vec2 a = line.points[j];
    const Vec2 b = line.points[j + 1];
    return PathPoint{.at = {a.x + r * (b.x - a.x), a.y + r * (b.y - a.y)},
                     .angle = std::atan2(b.y - a.y, b.x - a.x)};
}

// Moves each sample of the lap onto the track line at the lap's own track distance, keeping
// positions and breaks from the copy. A sample without a track distance loses its point, and a
// null line removes them all.
LapPath along_track_path(const LapPath& own, const telemetry::LapView& lap,
                         const TrackOnPlane* line) {
    LapPath along = own;
    for (std::size_t i = 0; i < along.points.size(); ++i) {
        const auto distance = line ? lap.track_distance_at(along.positions[i]) : std::nullopt;
        const auto point = distance ? interpolate_path_point(*line, *distance) : std::nullopt;
        along.points[i] = point ? std::optional(point->at) : std::nullopt;
    }
    return along;
}

// Compares squared distances on the map, which gives the same order as on the screen because the
// scale is uniform. The result is an index of a track point, never a place between two; on a tie
// the earlier one stays.
std::optional<std::size_t> nearest_track_point(const TrackOnPlane& track,
                                               const MapTransform& transform, kui::Point at) {
    // to_map divides by the scale.
    if (!std::isfinite(transform.scale) || transform.scale == 0.0)
        return std::nullopt;
    const Vec2 under = transform.to_map(at);
    std::optional<std::size_t> best;
    double best_squared = std::numeric_limits<double>::infinity();
    const std::size_t count = std::min(track.points.size(), track.distances.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(track.distances[i]))
            continue;
        const double dx = track.points[i].x - under.x;
        const double dy = track.points[i].y - under.y;
        const double squared = dx * dx + dy * dy;
        if (!best || squared < best_squared) {
            best_squared = squared;
            best = i;
        }
    }
    return best;
}

}  // namespace kelvanor::desk::widgets
