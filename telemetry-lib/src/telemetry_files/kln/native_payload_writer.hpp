#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry_files/kln/byte_sink.hpp"

namespace kelvanor::telemetry::kln {

// Encodes a state copy of a file (taken under its lock, so the lock is held
// only while the copy is taken) as a version 4 payload through a raw DEFLATE
// compressor (fastest level) into the sink, then ends the stream. Error: the
// I/O message.
std::expected<void, std::string> write_native_payload(
    const TelemetryFileState& state, ByteSink& sink,
    const std::optional<std::vector<std::optional<double>>>& video_times);

// Metadata key under which the discontinuity set travels.
inline constexpr const char* discontinuities_key = "kelvanor.discontinuities.v1";

}  // namespace kelvanor::telemetry::kln
