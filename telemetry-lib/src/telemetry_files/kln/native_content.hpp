#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::telemetry::kln {

// What every native payload version decodes to, before it becomes a file.
struct NativeContent {
    std::optional<std::string> display_name;
    std::optional<std::int64_t> start_time_us;  // microseconds since 1970 (no zone)
    std::vector<double> timestamps;
    std::vector<TelemetryChannel> channels;
    std::optional<MandatoryChannelNames> mandatory_names;
    std::optional<Point> finish_point;
    std::optional<std::vector<std::optional<double>>> video_times;
    Metadata metadata;
    bool is_exact = false;
    TelemetrySource source = TelemetrySource::Other;
    TelemetryEvents events;
};

// Source tags as tagged payloads store them (CSV and Other swapped against the
// declaration order).
std::optional<TelemetrySource> source_from_tag(std::uint8_t tag);
std::uint8_t source_tag(TelemetrySource source);

}  // namespace kelvanor::telemetry::kln
