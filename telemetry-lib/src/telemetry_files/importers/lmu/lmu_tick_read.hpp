#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "duckdb_session.hpp"
#include "lmu_tick_base.hpp"
#include "lmu_tick_rooms.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"

namespace kelvanor::telemetry {

// Opens the database read-only and reads every listed table, the sampled
// tables straight onto the tick base as their rows come from the database.
// The database is handed back still open: closing it takes milliseconds that
// the caller can spend on the recording meanwhile. So are the rooms made for
// columns of the ticks' length that the tables did not take: the assembly's
// columns take them.
struct LmuOpenTickRead {
    LmuTickRecording recording;
    std::optional<DuckDbSession> database;
    std::unique_ptr<LmuTickRooms> rooms;
};
std::expected<LmuOpenTickRead, LmuError> read_lmu_ticks_leaving_open(const std::string& path);

}  // namespace kelvanor::telemetry
