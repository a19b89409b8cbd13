#pragma once
// Small value steps of the scatter, histogram and stint widgets: the earliest first value of a
// scatter's point lists, a histogram's value range over its laps, and whether a stint cell's lap
// is excluded from its chart.

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk/widgets/scatter_axis_range.hpp"

namespace kelvanor::desk {

// The smallest first value of the non-empty lists under the IEEE total order (the first list's
// value wins ties); none when every list is empty.
std::optional<double> earliest_first_value(std::span<const std::vector<double>> lists);

// The range widened by every finite bound of every lap's cached range; a lap without one (none)
// is skipped, and a first finite bound sets both ends.
std::optional<DataRange> histogram_value_range(std::span<const std::optional<DataRange>> laps,
                                               std::optional<DataRange> start);

// A stint lap counts in its chart only when it is a numbered lap that has settled.
inline bool stint_cell_excluded(bool numbered, bool settled) {
    return !(numbered && settled);
}

}  // namespace kelvanor::desk
