/*
 * Turns the device catalog's records into JSON objects, with one to_json overload for each record
 * type. Every member is written on every call, so an absent optional shows up as an explicit null
 * and the set of keys does not depend on the data. The helpers at the top decide what becomes
 * null, and the Lap overload builds its sectors through the Sector overload.
 */
#include "kelvanor-worker/devices/device_catalog_records.hpp"

#include <cmath>

namespace kelvanor::worker::devices {
namespace {

using application::Json;

// An empty optional becomes null. Floating-point members go through finite_json instead, because
// this helper would pass a NaN on unchanged.
template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// JSON has no notation for NaN or infinity, so both become null here. For example, 12.5 stays
// 12.5, while a NaN duration reads as null.
Json finite_json(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Null has two causes here, an empty optional and a value that is not finite, and a reader of the
// JSON cannot tell them apart.
Json finite_json(const std::optional<double>& value) {
    return value ? finite_json(*value) : Json(nullptr);
}

}  // namespace

Json to_json(const Summary& summary) {
    Json object = Json::object();
    object["id"] = summary.id;
    object["name"] = optional_json(summary.name);
    object["tags"] = summary.tags;
    object["is_complete"] = summary.is_complete;
    object["start_timestamp"] = summary.start_timestamp;
    object["duration_seconds"] = finite_json(summary.duration_seconds);
    object["track_name"] = optional_json(summary.track_name);
    object["total_distance_m"] = finite_json(summary.total_distance_m);
    object["lap_count"] = summary.lap_count;
    object["fastest_lap_ms"] = optional_json(summary.fastest_lap_ms);
    object["size_bytes"] = summary.size_bytes;
    object["error_count"] = summary.error_count;
    object["warning_count"] = summary.warning_count;
    object["main_recording_id"] = optional_json(summary.main_recording_id);
    return object;
}

Json to_json(const Recording& recording) {
    Json object = Json::object();
    object["id"] = recording.id;
    object["outing_id"] = recording.outing_id;
    object["scene_name"] = recording.scene_name;
    object["quality"] = recording.quality;
    object["length_seconds"] = finite_json(recording.length_seconds);
    object["size_bytes"] = recording.size_bytes;
    return object;
}

Json to_json(const Sector& sector) {
    Json object = Json::object();
    object["name"] = sector.name;
    object["time_ms"] = optional_json(sector.time_ms);
    object["is_valid"] = sector.is_valid;
    return object;
}

// The sectors keep the order they have in the lap, and a lap without sectors yields an empty
// array, not null.
Json to_json(const Lap& lap) {
    Json sectors = Json::array();
    for (const Sector& sector : lap.sectors) {
        sectors.push_back(to_json(sector));
    }
    Json object = Json::object();
    object["lap_type"] = lap.lap_type;
    object["lap_number"] = optional_json(lap.lap_number);
    object["lap_time_ms"] = lap.lap_time_ms;
    object["start_time_ms"] = lap.start_time_ms;
    object["end_time_ms"] = lap.end_time_ms;
    object["sectors"] = std::move(sectors);
    return object;
}

Json to_json(const Event& event) {
    Json object = Json::object();
    object["timestamp"] = optional_json(event.timestamp);
    object["level"] = event.level;
    object["message"] = event.message;
    object["code"] = optional_json(event.code);
    object["source"] = optional_json(event.source);
    return object;
}

}  // namespace kelvanor::worker::devices
