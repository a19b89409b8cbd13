#pragma once

#include <expected>
#include <optional>
#include <string>

#include "duckdb_session.hpp"
#include "lmu_tick_base.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"

namespace kelvanor::telemetry {

// Opens the database read-only and reads every listed table, the sampled
// tables straight onto the tick base as their rows come from the database.
std::expected<LmuTickRecording, LmuError> read_lmu_tick_recording(const std::string& path);

// The same, the database still open: closing it takes milliseconds that the
// caller can spend on the recording meanwhile.
struct LmuOpenTickRead {
    LmuTickRecording recording;
    std::optional<DuckDbSession> database;
};
std::expected<LmuOpenTickRead, LmuError> read_lmu_ticks_leaving_open(const std::string& path);

}  // namespace kelvanor::telemetry
