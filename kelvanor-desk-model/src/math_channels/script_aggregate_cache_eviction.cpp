/*
 * Finds the index of the smallest stamp, or nullopt when there are none.
 */
#include "kelvanor-desk-model/math_channels/script_aggregate_cache_eviction.hpp"

namespace kelvanor::desk {

std::optional<std::size_t> oldest_cache_entry(std::span<const std::uint64_t> stamps) {
    if (stamps.empty())
        return std::nullopt;
    std::size_t oldest = 0;
    // On equal stamps the first wins: {5, 3, 3} gives 1.
    for (std::size_t i = 1; i < stamps.size(); ++i)
        if (stamps[i] < stamps[oldest])
            oldest = i;
    return oldest;
}

}  // namespace kelvanor::desk
