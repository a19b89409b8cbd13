#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "telemetry-lib/live/live_stream_error.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"

namespace kelvanor::telemetry {

// The checks a stream header must pass before a file is made for it, in this
// order: the protocol ("kelvanor-akln", major 3, minor at most 1), the schema
// fingerprint recomputed from the mandatory names and channels, unique channel
// names, a Float channel for each of the five mandatory roles, and no Point
// channel (a telemetry file cannot store one). On success, one empty channel
// per stream channel, in stream order (Int channels as integers, all others as
// floats), ready for TelemetryFile::from_stream_parts.
std::expected<std::vector<TelemetryChannel>, LiveStreamError> check_stream_header(
    const AklnStreamHeader& header);

// The start time that microseconds since 1970-01-01T00:00:00 stand for: whole
// seconds rounded down, the non-negative remainder as nanoseconds. Nothing when
// the day lies outside the calendar range.
std::optional<DateTime> start_time_from_microseconds(std::int64_t microseconds);

// The reverse: microseconds since 1970-01-01T00:00:00, sub-microseconds
// truncated.
std::int64_t microseconds_from_start_time(const DateTime& time);

}  // namespace kelvanor::telemetry
