#pragma once

#include <expected>

#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

// Whether `second` may be offered as a later recording of the same outing as
// `first`: it must not start before `first` ends (when both have a start time),
// both must name the same channel for every role, have the same channel names,
// and both or neither have video positions. The value types of the channels
// are not compared: a pair whose types the join cannot take is offered, and
// the join itself says which channel it cannot append. The error says which
// rule failed, with the file texts of display_name_or ('1' for first, '2' for
// second). Works on state copies; takes no lock.
std::expected<void, ExtendError> check_extension(const TelemetryFileState& first,
                                                 const TelemetryFileState& second);

// Whether both states have a start time and `second` starts before the instant
// `first` recorded its last sample (recording_end_time).
bool starts_before_recording_end(const TelemetryFileState& first, const TelemetryFileState& second);

// The instant the last sample of a state was recorded: its start time plus the
// last timestamp in whole milliseconds (truncated; not-a-number counts as 0,
// out-of-range values are limited). Nothing without a start time.
std::optional<DateTime> recording_end_time(const TelemetryFileState& state);

}  // namespace kelvanor::telemetry
