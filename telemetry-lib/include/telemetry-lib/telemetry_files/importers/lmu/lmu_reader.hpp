#pragma once

#include <expected>
#include <string>

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Reads an LMU telemetry database (opened read-only) into one telemetry file
// on a 400 Hz tick base.
std::expected<TelemetryFile, LmuError> read_lmu_database(const std::string& path);

}  // namespace kelvanor::telemetry
