/*
 * Lists the positions of flagged samples, in the order of the indices given; an index past the end
 * of the flags counts as unflagged.
 */
#include "kelvanor-desk-model/traces/flagged_positions.hpp"

namespace kelvanor::desk::traces {

std::vector<std::uint64_t> collect_flagged_positions(std::span<const std::uint64_t> sample_indices,
                                                     std::span<const std::uint8_t> flags,
                                                     std::uint64_t first_ordinal,
                                                     std::uint64_t base) {
    std::vector<std::uint64_t> positions;
    std::uint64_t ordinal = first_ordinal;
    for (const std::uint64_t index : sample_indices) {
        if (index < flags.size() && flags[index] != 0)
            positions.push_back(base + ordinal);
        // Unflagged samples advance it too: indices 4, 5, 6 with only 5 flagged, first ordinal 10
        // and base 100 give 111.
        ++ordinal;
    }
    return positions;
}

}  // namespace kelvanor::desk::traces
