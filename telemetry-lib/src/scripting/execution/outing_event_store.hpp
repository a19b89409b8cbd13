#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry::scripting {

// The events one stored part of an outing keeps, at that part's own times.
struct PartEvents {
    std::size_t part = 0;
    std::vector<TelemetryEvent> events;
};

// Groups events given on the outing's time axis by the part that holds each
// one's timestamp, moving its timestamp and end timestamp into that part's
// local time alike. An event at a time no part holds (before the outing, after
// it, in a pause between parts) goes to the part whose rows lie nearest in
// time, shifted as that part's rows are, so that no event is lost. Groups are
// in part order; nothing when the outing has no stored parts.
std::vector<PartEvents> events_by_part(const OutingView& outing,
                                       const std::vector<TelemetryEvent>& events);

// Stores each group in its part's event store: all of them, or none when one
// store refuses its group (its reason is returned).
std::expected<void, std::string> store_outing_events(const OutingView& outing,
                                                     const std::vector<TelemetryEvent>& events);

}  // namespace kelvanor::telemetry::scripting
