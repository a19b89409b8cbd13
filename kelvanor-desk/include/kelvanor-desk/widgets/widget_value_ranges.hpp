#pragma once
// Small value steps of the scatter and stint widgets: the earliest first value of a scatter's
// point lists, and whether a stint cell's lap is excluded from its chart.

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk/widgets/scatter_axis_range.hpp"

namespace kelvanor::desk {

// The smallest first value of the non-empty lists under the IEEE total order (the first list's
// value wins ties); none when every list is empty.
std::optional<double> earliest_first_value(std::span<const std::vector<double>> lists);

// A stint lap counts in its chart only when it is a numbered lap that has settled.
inline bool stint_cell_excluded(bool numbered, bool settled) {
    return !(numbered && settled);
}

}  // namespace kelvanor::desk
