/*
 * Pairs a lap's sector times with a reference's by index, giving exactly sector_count items, so an
 * item's position is its sector even where a time is missing.
 */
#include "kelvanor-desk/lap_details/sector_comparison.hpp"

#include <cmath>

namespace kelvanor::desk {
namespace {

std::optional<double> sector_at(std::span<const std::optional<double>> sectors, std::size_t i) {
    return i < sectors.size() ? sectors[i] : std::nullopt;
}

}  // namespace

std::vector<SectorComparisonItem> sector_comparison(
    std::span<const std::optional<double>> lap_sectors,
    std::span<const std::optional<double>> reference_sectors, std::size_t sector_count) {
    std::vector<SectorComparisonItem> items;
    items.reserve(sector_count);
    for (std::size_t i = 0; i < sector_count; ++i) {
        const auto lap = sector_at(lap_sectors, i);
        const auto reference = sector_at(reference_sectors, i);
        // A missing time is stored as 0.0, so valid must be read before the numbers.
        SectorComparisonItem item{.valid = false,
                                  .lap_seconds = lap.value_or(0.0),
                                  .reference_seconds = reference.value_or(0.0)};
        // A lap time of 30.5 against a reference of 0.0 keeps both numbers but stays invalid.
        item.valid = lap && reference && std::isfinite(*lap) && std::isfinite(*reference) &&
                     *reference > 0.0;
        items.push_back(item);
    }
    return items;
}

}  // namespace kelvanor::desk
