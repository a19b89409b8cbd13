#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::telemetry {

// A number attached to an event, with its unit text (may be empty).
struct EventValue {
    double value = 0.0;
    std::string unit;

    friend bool operator==(const EventValue&, const EventValue&) = default;
};

// A timed event of a telemetry file: an instant at `timestamp`, or an interval up
// to `end_timestamp`. Times are seconds on the file's own time axis.
struct TelemetryEvent {
    std::string id;
    double timestamp = 0.0;
    std::optional<double> end_timestamp;
    std::string event_type;
    std::optional<std::string> text;
    std::optional<EventValue> value;

    static constexpr std::size_t max_identity_bytes = 256;
    static constexpr std::size_t max_text_bytes = 16384;
    static constexpr std::size_t max_unit_bytes = 128;

    double effective_end() const { return end_timestamp.value_or(timestamp); }

    // Nothing when the event may be stored, else the reason it may not.
    std::optional<std::string> validate() const;

    // The part of the event inside [window_start, window_end], moved back by
    // offset; nothing when the event lies outside the window.
    std::optional<TelemetryEvent> clip_to_window(double window_start, double window_end,
                                                 double offset) const;

    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;
};

using EventHandle = std::shared_ptr<const TelemetryEvent>;

// A stable identity for a copy of an event made by a projection (joined files,
// sector windows): "projected:" and the SHA-256 of namespace, a zero byte and id.
std::string derive_projected_event_id(std::string_view name_space, std::string_view id);

}  // namespace kelvanor::telemetry
