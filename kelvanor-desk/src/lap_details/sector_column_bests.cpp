/*
 * Finds the smallest time of each sector column over the rows that are not excluded; a column
 * without any value stays at infinity.
 */
#include "kelvanor-desk/lap_details/sector_column_bests.hpp"

#include <compare>
#include <limits>

namespace kelvanor::desk {

std::vector<double> sector_column_bests(std::span<const SectorBestRow> rows,
                                        std::size_t column_count) {
    std::vector<double> bests(column_count, std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < column_count; ++i) {
        bool seen = false;
        for (const SectorBestRow& row : rows) {
            if (row.excluded || i >= row.sector_values.size() || !row.sector_values[i])
                continue;
            const double value = *row.sector_values[i];
            // The first value is taken whatever it is, so even a positive NaN, which sorts above
            // infinity, replaces the start value.
            if (!seen || std::strong_order(value, bests[i]) < 0)
                bests[i] = value;
            seen = true;
        }
    }
    return bests;
}

}  // namespace kelvanor::desk
