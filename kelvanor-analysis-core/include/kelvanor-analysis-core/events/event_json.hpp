#pragma once

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/telemetry_files/event_filter.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::analysis {

// Every key always written, absent values as null, in declaration order:
// {value, unit}; {types, text, min_value, max_value, unit}; {id, timestamp,
// end_timestamp, event_type, text, value}.
application::Json event_value_to_json(const telemetry::EventValue& value);
application::Json event_filter_to_json(const telemetry::EventFilter& filter);
application::Json event_to_json(const telemetry::TelemetryEvent& event);

}  // namespace kelvanor::analysis
