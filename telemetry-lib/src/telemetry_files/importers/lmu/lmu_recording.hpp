#pragma once

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "duckdb_session.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"

namespace kelvanor::telemetry {

// Everything read from an LMU database before assembly: the channel tables in
// channel-list order, then the event tables in event-list order, and the
// recording's metadata.
struct LmuRecording {
    std::vector<LmuTable> tables;
    std::unordered_map<std::string, std::string> metadata;
};

// Opens the database read-only and reads every listed table.
std::expected<LmuRecording, LmuError> read_lmu_recording(const std::string& path);

// How a table's rows are placed in time: sampled at a stride, or by their "ts" column.
struct LmuTimingRequest {
    bool timestamped = false;
    std::int64_t frequency = 400;
};

// Reads the value columns of one table; nothing when it has none.
std::expected<std::optional<LmuTable>, LmuError> read_lmu_table(
    DuckDbSession& session, const std::string& table, const std::string& unit_text,
    const std::vector<LmuColumn>& columns, LmuTimingRequest timing);

}  // namespace kelvanor::telemetry
