/*
 * Builds the JSON that describes the active track: its identity, outline length, sectors and
 * units. tracks_snapshot_json checks sizes and coordinates before it serializes and digests the
 * track, and returns an error instead of a partial document. Single points are written by
 * track_point_record, which the geometry pages use. Derived distances and projected positions come
 * from the track's geometry and are null where that has no value.
 */
#include "kelvanor-desk-model/state/tracks_json.hpp"

#include <cmath>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

// JSON has no NaN or infinity, so such a value is written as null.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

bool valid_point(const telemetry::Point& point) {
    // The finite test matters for longitude and latitude alike; the range ends themselves, 90 and
    // 180, are accepted.
    return std::isfinite(point.lat) && std::isfinite(point.lon) && std::abs(point.lat) <= 90.0 &&
           std::abs(point.lon) <= 180.0;
}

// Equal to a limit still passes. Name limits count bytes, not characters, and a sector without a
// name has nothing to check.
bool within_limits(const telemetry::Track& track) {
    if (track.points().size() > tracks_point_limit ||
        track.sectors().size() > tracks_sector_limit || track.name().size() > tracks_name_limit)
        return false;
    for (const auto& sector : track.sectors())
        if (sector.name && sector.name->size() > tracks_name_limit)
            return false;
    return true;
}

bool valid_coordinates(const telemetry::Track& track) {
    if (!valid_point(track.finish_point()))
        return false;
    for (const auto& point : track.points())
        if (!valid_point(point))
            return false;
    for (const auto& sector : track.sectors())
        if (!valid_point(sector.start_point))
            return false;
    return true;
}

Json units() {
    Json units = Json::object();
    units["latitude"] = "deg";
    units["longitude"] = "deg";
    units["length"] = "m";
    units["track_distance"] = "m";
    units["display_rotation"] = "deg";
    return units;
}

// The sector's start and end along the outline: boundaries i and i + 1.
Json sector_range(const std::optional<std::vector<double>>& boundaries, std::size_t i) {
    // Sector i needs boundaries i and i + 1, so the list must have at least i + 2 entries: sector
    // 2 needs four. Too few, or no boundaries at all, gives null for this sector alone.
    if (!boundaries || boundaries->size() < i + 2)
        return nullptr;
    return Json::array({number((*boundaries)[i]), number((*boundaries)[i + 1])});
}

Json sector_records(const telemetry::Track& track, const Uuid& identity) {
    const auto boundaries = track.sector_distances();
    Json sectors = Json::array();
    for (std::size_t i = 0; i < track.sectors().size(); ++i) {
        const auto& sector = track.sectors()[i];
        // The index is spelled out as eight bytes, lowest first, so that the digest does not
        // depend on the machine's byte order or on the width of size_t. Index 258 becomes 2, 1 and
        // six zeros.
        std::array<std::uint8_t, 8> index{};
        for (std::size_t b = 0; b < index.size(); ++b)
            index[b] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) >> (8 * b));
        Json range = sector_range(boundaries, i);
        // A range can hold null for a boundary that is not finite, so both ends are tested before
        // subtracting. From 1200.5 to 2000.0 the length is 799.5.
        Json length = range.is_array() && range[0].is_number() && range[1].is_number()
                          ? number(range[1].get<double>() - range[0].get<double>())
                          : Json(nullptr);
        Json record = Json::object();
        // Derived from the track's identity and the sector's position, not its name alone, so
        // unnamed or equally named sectors still get distinct ids, and a changed track definition
        // changes them all.
        record["id"] = analysis::identity_digest(identity, "sector", index).to_string();
        record["index"] = i;
        record["name"] = sector.name ? Json(*sector.name) : Json(nullptr);
        record["start_point"] = point_json(sector.start_point);
        record["track_distance_range"] = std::move(range);
        record["length"] = std::move(length);
        sectors.push_back(std::move(record));
    }
    return sectors;
}

Json active_track(const telemetry::Track& track, const Uuid& identity, std::string_view origin) {
    const auto& geometry = track.geometry();
    Json active = Json::object();
    active["id"] = identity.to_string();
    active["identity"] = "track_definition";
    active["name"] = track.name();
    active["origin"] = origin;
    active["finish_point"] = point_json(track.finish_point());
    active["point_count"] = track.points().size();
    // The last cumulative distance is the length of the outline; an empty list would have no last
    // element to read.
    active["length"] = geometry && !geometry->cumulative.empty()
                           ? number(geometry->cumulative.back())
                           : Json(nullptr);
    active["sectors"] = sector_records(track, identity);
    active["display_rotation"] = number(track.rotation());
    active["units"] = units();
    active["coordinate_reference"] = "WGS84";
    active["distance_origin"] = "first_track_polyline_point";
    active["projection_origin"] = geometry ? point_json(geometry->origin) : Json(nullptr);
    // Missing geometry does not fail the snapshot: the track is still described, with its length
    // and projection origin null.
    active["geometry_status"] = geometry ? "complete" : "unavailable";
    return active;
}

}  // namespace

Json point_json(const telemetry::Point& point) {
    Json value = Json::object();
    value["lat"] = number(point.lat);
    value["lon"] = number(point.lon);
    return value;
}

std::expected<Json, ApplicationError> tracks_snapshot_json(const telemetry::Track* track,
                                                           std::string_view origin,
                                                           std::uint64_t revision) {
    Json snapshot = Json::object();
    snapshot["revision"] = revision;
    snapshot["status"] = "complete";
    // No track is a valid state, reported as "complete" with a null active_track.
    if (track == nullptr) {
        snapshot["active_track"] = nullptr;
        return snapshot;
    }
    // Comes first because it is cheap for the outline: it bounds the number of points before the
    // checks below walk and serialize them all.
    if (!within_limits(*track))
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, tracks_limits_message));
    if (!valid_coordinates(*track))
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, tracks_coordinates_message));
    const std::string text = telemetry::track_to_json(*track);
    if (text.size() > track_identity_text_limit)
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Result exceeds the response limit; paginate or narrow the request."));
    // The source is the fixed nil id, and neither revision nor origin goes into the digest.
    // Setting the same track again therefore raises the revision but keeps the id, and a client
    // can go on paging with it.
    const Uuid identity = analysis::identity_digest(Uuid::nil(), "track", text);
    snapshot["active_track"] = active_track(*track, identity, origin);
    return snapshot;
}

// The index must be below the number of points; it is not checked here. The projected and
// cumulative lists are checked separately, so a point they do not cover keeps its coordinates and
// gets null for the rest.
Json track_point_record(const telemetry::Track& track, std::size_t index) {
    const auto& point = track.points()[index];
    const auto& geometry = track.geometry();
    Json record = Json::object();
    record["index"] = index;
    record["latitude"] = number(point.lat);
    record["longitude"] = number(point.lon);
    record["projected_east_north"] =
        geometry && index < geometry->xy.size()
            ? Json::array({number(geometry->xy[index].east), number(geometry->xy[index].north)})
            : Json(nullptr);
    record["track_distance"] = geometry && index < geometry->cumulative.size()
                                   ? number(geometry->cumulative[index])
                                   : Json(nullptr);
    return record;
}

}  // namespace kelvanor::desk
