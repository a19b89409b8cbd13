#pragma once
// The per-sector comparison of a lap with the reference lap that the sector bar draws: a sector
// compares when both laps have it, the lap's duration is finite and the reference's is finite and
// above zero, so that a ratio or difference against the reference is defined.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk {

struct SectorComparisonItem {
    bool valid = false;
    double lap_seconds = 0.0;        // read only when valid
    double reference_seconds = 0.0;  // read only when valid
};

// Per sector index 0 to count - 1; a lap's sector durations (none where it lacks the sector) may
// be shorter than the count.
std::vector<SectorComparisonItem> sector_comparison(
    std::span<const std::optional<double>> lap_sectors,
    std::span<const std::optional<double>> reference_sectors, std::size_t sector_count);

}  // namespace kelvanor::desk
