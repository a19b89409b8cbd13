#pragma once

// Room for the tick columns of an LMU read, mapped before the tables are
// placed: mappings made by many threads while their columns fault their pages
// in wait for each other, and for those faults, far longer than it takes one
// thread to make them all first.

#include <cstdint>
#include <optional>
#include <vector>

#include "duckdb_session.hpp"
#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/column_memory.hpp"

namespace kelvanor::telemetry {

// The ticks of a recording whose listed strides are all multiples of the
// narrowest, as the rows of its first table at the narrowest stride: the
// count the tick base has when the others end no later. Nothing for other
// strides, or when that table's rows cannot be counted.
std::optional<std::uint64_t> expected_lmu_tick_count(DuckDbSession& session,
                                                     const std::vector<LmuChannelRow>& channels);

// Columns of the ticks' length that the assembly makes beside the tables'
// own: the track's four, converted copies of the speed and g forces, and a
// few event channels.
inline constexpr std::size_t lmu_assembly_columns = 8;

// Rooms mapped for `count` columns of `ticks` values, a gigabyte at most,
// for the columns of that length to take. A guess that does not hold costs
// only the mappings: the rooms are not backed, and those no column took are
// given back when this ends.
class LmuTickRooms {
  public:
    LmuTickRooms(std::uint64_t ticks, std::size_t count);

  private:
    PreparedColumnRooms rooms_;
};

}  // namespace kelvanor::telemetry
