#pragma once
// The best (least) value of every sector column over the rows of the lap details table. Excluded
// rows never count; values compare under the IEEE total order, so -0 is below +0.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk {

struct SectorBestRow {
    bool excluded = false;
    std::vector<std::optional<double>> sector_values{};  // may be shorter than the columns
};

// One value per column; +infinity where no row has a value.
std::vector<double> sector_column_bests(std::span<const SectorBestRow> rows,
                                        std::size_t column_count);

}  // namespace kelvanor::desk
