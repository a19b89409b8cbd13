/*
 * Builds a JSON summary of a track, with ids derived from its content. describe_track_definition
 * serializes the track, digests that text into the track id and passes the id to
 * summarize_sectors, which derives each sector id from it. A changed definition text therefore
 * leads to new ids for the track and its sectors alike.
 */
#include "kelvanor-analysis-core/tracks/track_summary.hpp"

#include <array>
#include <cmath>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;

// JSON has no notation for NaN or infinity, so such values become null.
Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json point_json(const telemetry::Point& point) {
    Json value = Json::object();
    value["lat"] = finite_or_null(point.lat);
    value["lon"] = finite_or_null(point.lon);
    return value;
}

Json summarize_sectors(const telemetry::Track& track, const Uuid& track_id) {
    const auto boundaries = track.sector_distances();
    Json sectors = Json::array();
    for (std::size_t i = 0; i < track.sectors().size(); ++i) {
        const telemetry::Sector& sector = track.sectors()[i];
        // The index enters the digest as eight little-endian bytes, so the id does not depend on
        // the machine's byte order, and sectors with equal names still get different input.
        std::array<std::uint8_t, 8> index{};
        telemetry::little_endian::store_bytes(index.data(), i, index.size());
        Json entry = Json::object();
        entry["id"] = identity_digest(track_id, "sector", index).to_string();
        entry["index"] = i;
        entry["name"] = sector.name ? Json(*sector.name) : Json(nullptr);
        entry["start_point"] = point_json(sector.start_point);
        // Sector i runs from boundary i to boundary i + 1, so sector 2 needs at least four
        // boundaries. A sector without both stays in the list with null values.
        if (boundaries && boundaries->size() >= i + 2) {
            const double start = (*boundaries)[i];
            const double end = (*boundaries)[i + 1];
            entry["track_distance_range"] =
                Json::array({finite_or_null(start), finite_or_null(end)});
            entry["length"] = finite_or_null(end - start);
        } else {
            entry["track_distance_range"] = nullptr;
            entry["length"] = nullptr;
        }
        sectors.push_back(std::move(entry));
    }
    return sectors;
}

Json summary_units() {
    Json units = Json::object();
    units["latitude"] = "deg";
    units["longitude"] = "deg";
    units["length"] = "m";
    units["track_distance"] = "m";
    units["display_rotation"] = "deg";
    return units;
}

}  // namespace

std::expected<Json, ApplicationError> describe_track_definition(const telemetry::Track& track) {
    const std::string definition = telemetry::track_to_json(track);
    // The cap applies to the definition text, not to the summary, and is tested before the points
    // are copied.
    if (definition.size() > max_track_definition_bytes) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, application::response_limit_message));
    }
    // The track id starts from the nil id; sector ids start from the track id, which is why it
    // must be computed first.
    const Uuid id = identity_digest(Uuid::nil(), "track", definition);
    Json points = Json::array();
    for (const telemetry::Point& point : track.points()) {
        points.push_back(point_json(point));
    }
    const auto& geometry = track.geometry();
    Json summary = Json::object();
    summary["id"] = id.to_string();
    summary["identity"] = "track_definition";
    summary["name"] = track.name();
    summary["finish_point"] = point_json(track.finish_point());
    summary["point_count"] = track.points().size();
    summary["points"] = std::move(points);
    // Without usable geometry the length is null, so it cannot be mistaken for a measured zero.
    summary["length"] = geometry && !geometry->cumulative.empty()
                            ? finite_or_null(geometry->length())
                            : Json(nullptr);
    summary["sectors"] = summarize_sectors(track, id);
    summary["display_rotation"] = finite_or_null(track.rotation());
    summary["units"] = summary_units();
    summary["coordinate_reference"] = "WGS84";
    summary["distance_origin"] = "first_track_polyline_point";
    return summary;
}

}  // namespace kelvanor::analysis
