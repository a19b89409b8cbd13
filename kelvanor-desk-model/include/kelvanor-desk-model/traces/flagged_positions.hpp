#pragma once
// The positions, in a list of records, of those whose sample carries a flag: a lap series keeps
// which of its readouts fell on a gap this way.

#include <cstdint>
#include <span>
#include <vector>

namespace kelvanor::desk::traces {

// base + ordinal of every entry of `sample_indices` whose sample is flagged, the ordinal counting
// the entries from `first_ordinal`. An index beyond the end of `flags` counts as unflagged.
std::vector<std::uint64_t> collect_flagged_positions(std::span<const std::uint64_t> sample_indices,
                                                     std::span<const std::uint8_t> flags,
                                                     std::uint64_t first_ordinal,
                                                     std::uint64_t base);

}  // namespace kelvanor::desk::traces
