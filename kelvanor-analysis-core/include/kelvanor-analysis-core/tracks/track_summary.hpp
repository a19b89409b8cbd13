#pragma once

// The summary of a track definition the worker answers inspections with: a
// stable identity from the definition's JSON text, the outline, the sectors
// with their places along the track, and the unit of every number.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::analysis {

inline constexpr std::size_t max_track_definition_bytes = 524'288;

// {id, identity, name, finish_point, point_count, points, length, sectors,
// display_rotation, units, coordinate_reference, distance_origin}. A
// definition whose JSON text exceeds 512 KiB is limit_exceeded "Result
// exceeds the response limit; paginate or narrow the request.".
std::expected<application::Json, application::ApplicationError> describe_track_definition(
    const telemetry::Track& track);

}  // namespace kelvanor::analysis
