#pragma once
// Which entry the script aggregate cache evicts: the cache holds at most 256 results, and before
// a new one goes in while it holds more than 255, the entry with the smallest stamp leaves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelvanor::desk {

inline constexpr std::size_t script_aggregate_cache_capacity = 256;

// Whether storing one more result must first evict one.
inline bool cache_needs_eviction(std::size_t entries) {
    return entries >= script_aggregate_cache_capacity;
}

// The position (in the cache's iteration order) of the smallest stamp; the first met on ties;
// none for an empty cache.
std::optional<std::size_t> oldest_cache_entry(std::span<const std::uint64_t> stamps);

}  // namespace kelvanor::desk
