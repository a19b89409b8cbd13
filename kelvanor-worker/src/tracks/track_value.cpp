/*
 * Converts between JSON and a shared, immutable track; a null pointer is written as JSON null.
 */
#include "track_value.hpp"

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::worker {

application::ReadResult TrackValue::read(const application::Json& value, Value& out,
                                         const application::ReadContext&) {
    auto track = telemetry::track_from_json_value(value);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    // Assigned only after a successful read, so an error leaves the caller's value as it was.
    out = std::make_shared<const telemetry::Track>(std::move(*track));
    return {};
}

application::Json TrackValue::write(const Value& value) {
    return value ? application::Json(telemetry::track_to_json_value(*value))
                 : application::Json(nullptr);
}

}  // namespace kelvanor::worker
