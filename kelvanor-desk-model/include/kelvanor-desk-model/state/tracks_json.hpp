#pragma once
// The JSON forms of the tracks area: the active track's description with its definition
// identity and sectors, and the point records of its exact polyline. Coordinates are degrees,
// distances metres; a number that is not finite is written as null.

#include <cstddef>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

// {revision, status "complete", active_track}: the object of the track, or null without one.
// Fails on a track over the area's limits, with bad coordinates or too large to identify.
std::expected<application::Json, application::ApplicationError> tracks_snapshot_json(
    const telemetry::Track* track, std::string_view origin, std::uint64_t revision);

// {index, latitude, longitude, projected_east_north, track_distance} of point `index`.
application::Json track_point_record(const telemetry::Track& track, std::size_t index);

application::Json point_json(const telemetry::Point& point);

}  // namespace kelvanor::desk
