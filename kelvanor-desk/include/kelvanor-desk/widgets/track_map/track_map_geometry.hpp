#pragma once
// The plane of a track map: each lap's path as points in metres (x east, y north) of one local
// frame shared by all laps of the map, one point per sample of the lap (none where the lap has
// no position), and the transform that fits the paths into a panel, north up or turned.

#include <cstddef>
#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/track_map/discontinuity_flags.hpp"
#include "kelvanor-desk/widgets/track_map/gps_sensor_correction.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::telemetry {
class Track;
}

namespace kelvanor::desk::widgets {

using telemetry::Vec2;

struct LapPath {
    std::vector<double> positions;            // the lap positions of its samples, in order
    std::vector<std::optional<Vec2>> points;  // one per position
    // One per position: the line breaks before the point, because the recording has a gap
    // between it and the point before.
    std::vector<bool> breaks;
    // Where the walk over the samples stopped, so that a grown lap goes on from there: the last
    // sample seen and a break not yet placed (its sample had no position).
    PathGapState gap{};
    bool pending_break = false;
};

// The lap's samples placed in `frame`, each where the car was when the GPS sensor sat `sensor`
// away from its centre.
LapPath lap_path(const telemetry::LapView& lap, const telemetry::LocalFrame& frame,
                 GpsSensorOffset sensor = {});

// The path of a lap that grew since `earlier` was made from it (with the same sensor offset):
// the earlier points kept and only the new samples placed. None when the lap's samples no longer
// start with the earlier ones (its data changed instead of growing).
std::optional<LapPath> grown_lap_path(const LapPath& earlier, const telemetry::LapView& lap,
                                      const telemetry::LocalFrame& frame,
                                      GpsSensorOffset sensor = {});

// The lap's car at a lap position, in `frame`, its centre placed from the sensor's position by
// the car's heading there; none where the lap has no position there.
std::optional<Vec2> lap_point_at(const telemetry::LapView& lap, double position,
                                 const telemetry::LocalFrame& frame, GpsSensorOffset sensor = {});

struct MapExtent {
    Vec2 min{};
    Vec2 max{};
    bool empty = true;

    void add(Vec2 p);
    void add(const LapPath& path);
    void add(const MapExtent& other);
};

// Map metres to window pixels with one scale on both axes (y turned down), the map turned
// clockwise on screen by `rotation_deg` about its centre (0: north up).
struct MapTransform {
    double scale = 1.0;  // pixels per metre
    Vec2 map_centre{};
    kui::Point screen_centre{};
    double rotation_deg = 0.0;

    kui::Point to_screen(Vec2 p) const;
    // The map point drawn at `at`.
    Vec2 to_map(kui::Point at) const;
};

// A transform's turn worked out once, to map the many points of a path: each point lands where
// MapTransform::to_screen puts it.
class MapProjection {
  public:
    explicit MapProjection(const MapTransform& transform);

    kui::Point operator()(Vec2 p) const {
        const double x = p.x - map_centre_.x, y = p.y - map_centre_.y;
        const double turned_x = x * cos_ + y * sin_, turned_y = -x * sin_ + y * cos_;
        return {static_cast<float>(screen_x_ + turned_x * scale_),
                static_cast<float>(screen_y_ - turned_y * scale_)};
    }

  private:
    double cos_ = 1.0, sin_ = 0.0, scale_ = 1.0;
    Vec2 map_centre_{};
    double screen_x_ = 0.0, screen_y_ = 0.0;
};

// A map point in the frame turned clockwise on screen by `degrees`, and back.
Vec2 turned_by(Vec2 p, double degrees);
Vec2 unturned_by(Vec2 p, double degrees);

// Fits the extent, turned by `rotation_deg`, centred into the panel less `inset` pixels on every
// side; an empty or single-point extent gets a scale of 1.
MapTransform fit_map(const MapExtent& extent, kui::Bounds panel, float inset,
                     double rotation_deg = 0.0);

// The loaded track on the map's plane: its outline points and the track distance of each, for
// the pointer to find where on the track it is.
struct TrackOnPlane {
    std::vector<Vec2> points;
    std::vector<double> distances;  // one per point, in metres from the start line
};

// A track's outline placed on the map's plane from its points.
TrackOnPlane track_on_plane(const telemetry::Track& track, const telemetry::LocalFrame& frame);

// A point along a line and the direction the line runs there, in radians counter-clockwise from
// east.
struct PathPoint {
    Vec2 at{};
    double angle = 0.0;
};

// The point of `line` at `distance` along it, between the two points whose distances hold it
// (the first pair where both are equal), with that segment's direction; a distance outside the
// line's is taken at its nearer end. None for a line of fewer than two points, distances not one
// per point, or a distance that is not a number.
std::optional<PathPoint> interpolate_path_point(const TrackOnPlane& line, double distance);

// The lap's samples placed along `line` at the lap's track distance at each (the nested laps of
// a channel map lie side by side along their track, whatever line each car took), with the
// lap's own positions and breaks; a sample without a track distance has no point, and without a
// line (a track with no outline, or none) no sample has one.
LapPath along_track_path(const LapPath& own, const telemetry::LapView& lap,
                         const TrackOnPlane* line);

// The track drawn at `at` in a panel's transform: the index of the track point nearest (by
// squared distance on the plane) to the map point under `at`. Points without a finite track
// distance are passed over and the first of equally near points wins; none when the transform
// cannot be turned back (no scale) or no point has a distance.
std::optional<std::size_t> nearest_track_point(const TrackOnPlane& track,
                                               const MapTransform& transform, kui::Point at);

}  // namespace kelvanor::desk::widgets
