#pragma once

// The plain reading of an LMU database, for the tests to hold the program's
// reading against: every table read whole into memory, then put onto the tick
// base row by row and assembled. The program streams each table onto its
// ticks instead, places tables before the catalog is read where it can, and
// converts kept channels as they are placed; the file must be the same.

#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::testing {

// Everything read from an LMU database before assembly: the channel tables in
// channel-list order, then the event tables in event-list order, and the
// recording's metadata.
struct LmuRecording {
    std::vector<LmuTable> tables;
    std::unordered_map<std::string, std::string> metadata;
};

// Opens the database read-only and reads every listed table whole.
std::expected<LmuRecording, LmuError> read_lmu_recording(const std::string& path);

// Puts tables read whole on one tick base and builds the file.
std::expected<TelemetryFile, LmuError> assemble_lmu_file(const std::string& path,
                                                         LmuRecording recording);

}  // namespace kelvanor::telemetry::testing
