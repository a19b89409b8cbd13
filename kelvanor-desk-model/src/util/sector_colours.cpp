/*
 * Gives a sector's own and reference time as a pair when both can be compared. A missing list, an
 * index past its end or a missing time gives nullopt.
 */
#include "kelvanor-desk-model/util/sector_colours.hpp"

#include <cmath>

namespace kelvanor::desk {

std::optional<SectorTimePair> sector_time_pair(const SectorComparisons& sectors,
                                               std::size_t index) {
    if (!sectors || index >= sectors->size())
        return std::nullopt;
    const SectorComparison& sector = (*sectors)[index];
    if (!sector.own || !sector.reference)
        return std::nullopt;
    // The reference must be above zero, while the own time need only be finite.
    if (!std::isfinite(*sector.own) || !std::isfinite(*sector.reference) ||
        !(*sector.reference > 0.0))
        return std::nullopt;
    return SectorTimePair{*sector.own, *sector.reference};
}

}  // namespace kelvanor::desk
