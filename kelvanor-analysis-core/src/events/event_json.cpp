/*
 * Converts events, their values and their filters to JSON objects with a fixed set of keys,
 * writing null for an unset optional instead of dropping its key.
 */
#include "kelvanor-analysis-core/events/event_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json event_value_to_json(const telemetry::EventValue& value) {
    Json object = Json::object();
    object["value"] = value.value;
    object["unit"] = value.unit;
    return object;
}

Json event_filter_to_json(const telemetry::EventFilter& filter) {
    Json object = Json::object();
    object["types"] = filter.types;
    object["text"] = filter.text;
    object["min_value"] = optional_json(filter.min_value);
    object["max_value"] = optional_json(filter.max_value);
    object["unit"] = optional_json(filter.unit);
    return object;
}

// Both the recorded event query and the detector replay build their records here, so a changed key
// shows up in both results.
Json event_to_json(const telemetry::TelemetryEvent& event) {
    Json object = Json::object();
    object["id"] = event.id;
    object["timestamp"] = event.timestamp;
    object["end_timestamp"] = optional_json(event.end_timestamp);
    object["event_type"] = event.event_type;
    object["text"] = optional_json(event.text);
    // A value is a nested object, so it goes through its own converter instead of optional_json.
    object["value"] = event.value ? event_value_to_json(*event.value) : Json(nullptr);
    return object;
}

}  // namespace kelvanor::analysis
