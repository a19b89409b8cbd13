#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "telemetry-lib/track/point.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {

// JSON forms of a track. Keys are written in the order finish_point, points,
// sectors, name; sectors as name then start_point; points as lat then lon. A
// non-finite coordinate is written as null and an unnamed sector as "name":null.
// Rotation and preserved sections belong to track files, never to JSON.

// No whitespace at all: the form that track identities are digested from.
std::string track_to_json(const Track& track);
nlohmann::ordered_json track_to_json_value(const Track& track);

nlohmann::ordered_json point_to_json_value(Point point);

// Reads a track from JSON: an object with the four keys in any order (other
// keys ignored, each of the four required) or an array of the four values in
// order. Counts and ranges are not checked here (that is
// Track::validate_for_analysis), except that a track needs a sector.
std::expected<Track, std::string> track_from_json_value(const nlohmann::ordered_json& value);

// The four members of a track as read, before a Track is built from them, for
// readers that judge the counts themselves: here no sector is needed.
struct TrackFields {
    Point finish_point;
    std::vector<Point> points;
    std::vector<Sector> sectors;
    std::string name;
};
std::expected<TrackFields, std::string> track_fields_from_json_value(
    const nlohmann::ordered_json& value);

// The track of fields read; they must hold at least one sector (see Track).
Track track_from_fields(TrackFields&& fields);

}  // namespace kelvanor::telemetry
