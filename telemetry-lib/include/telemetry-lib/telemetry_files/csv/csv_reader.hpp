#pragma once

#include <expected>
#include <filesystem>

#include "telemetry-lib/telemetry_files/csv/csv_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Reads a CSV telemetry file: one header row, one data row per sample. The
// leftmost column named time, timestamp, elapsed time or session time (letters
// and digits only, any case) holds the times; every other named column whose
// cells are all numbers (or empty) becomes a channel {"csv", name}, converted
// to the canonical unit its header names in square brackets. The five
// mandatory roles are left unbound for the import configuration to bind.
std::expected<TelemetryFile, CsvError> read_csv_file(const std::filesystem::path& path);

}  // namespace kelvanor::telemetry
