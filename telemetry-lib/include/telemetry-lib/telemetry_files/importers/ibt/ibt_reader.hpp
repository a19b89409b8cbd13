#pragma once

#include <expected>
#include <string>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {

// Reads an IBT simulator recording: the fixed variables become the standard
// channels in canonical units, every other numeric variable an extra channel.
std::expected<TelemetryFile, IbtError> read_ibt_file(const std::string& path);

}  // namespace kelvanor::telemetry
