#pragma once

#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Reads an LMU telemetry database (opened read-only) into one telemetry file
// on a 400 Hz tick base.
std::expected<TelemetryFile, LmuError> read_lmu_database(const std::string& path);

// Puts the tables of a database on one time base, derives the position and
// motion channels and builds the file.
std::expected<TelemetryFile, LmuError> assemble_lmu_file(
    const std::string& path, std::vector<LmuTable> tables,
    std::unordered_map<std::string, std::string> metadata);

}  // namespace kelvanor::telemetry
