#pragma once

// The rows of one sampled table streamed from the database straight onto
// the tick base.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "duckdb_session.hpp"
#include "lmu_tick_base.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"

namespace kelvanor::telemetry {

// A table placed on ticks made for a number of its rows, and the rows it
// streamed: when it streamed more, it is not placed whole.
struct LmuPlacedTable {
    LmuTickTable table;
    std::uint64_t streamed_rows = 0;
};

// Places the rows of `cursor`, whose columns are the channels' values in
// order, at `positions` on ticks of `tick_count`; the table's rows are set to
// the positions' count.
std::expected<LmuPlacedTable, LmuError> place_streamed_rows(
    DuckDbCursor& cursor, const std::string& table, std::int64_t frequency,
    const std::vector<LmuChannel>& channels, LmuTablePositions positions, std::size_t tick_count);

}  // namespace kelvanor::telemetry
