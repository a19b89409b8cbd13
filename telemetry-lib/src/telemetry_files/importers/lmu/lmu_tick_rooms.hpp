#pragma once

// Room for the tick columns of an LMU read, made while DuckDB reads its
// catalog: the row counts that place the tables come from the catalog, and
// the cores have nothing else to do meanwhile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "duckdb_session.hpp"
#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {

// The ticks of a recording whose listed rates all divide 400, each stride a
// multiple of the narrowest, as the rows of its first table at the narrowest
// stride: the count the tick base has when the others end no later. Nothing
// for other rates, or when that table's rows cannot be counted.
std::optional<std::uint64_t> expected_lmu_tick_count(DuckDbSession& session,
                                                     const std::vector<LmuChannelRow>& channels);

// Rooms of the expected ticks for each listed channel table and for the
// columns the assembly makes, made on the pool's threads until stopped. A
// guess that does not hold costs only the time the cores would have spent
// waiting; the rooms no column took are given back when this ends.
class LmuTickRooms {
  public:
    // Counts the expected ticks on the session, then makes the rooms beside
    // the calling thread.
    LmuTickRooms(DuckDbSession& session, const std::vector<LmuChannelRow>& channels);
    ~LmuTickRooms();
    LmuTickRooms(const LmuTickRooms&) = delete;
    LmuTickRooms& operator=(const LmuTickRooms&) = delete;

    // No room is begun after this; those begun are still made.
    void stop() { stopped_ = true; }

  private:
    PreparedColumnRooms rooms_;
    std::atomic<bool> stopped_{false};
    std::optional<BesideTask> making_;
};

}  // namespace kelvanor::telemetry
