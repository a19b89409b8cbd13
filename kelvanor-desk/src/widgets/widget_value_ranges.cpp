/*
 * Finds the smallest first element among lists of doubles, skipping empty lists; the result is
 * empty when no list has an element.
 */
#include "kelvanor-desk/widgets/widget_value_ranges.hpp"

#include <algorithm>
#include <compare>

namespace kelvanor::desk {

std::optional<double> earliest_first_value(std::span<const std::vector<double>> lists) {
    std::optional<double> earliest;
    for (const auto& list : lists) {
        if (list.empty())
            continue;
        // Only front() is looked at, so {5, 1} and {3, 9} give 3. strong_order is a total order on
        // doubles: it puts -0.0 before 0.0 and gives NaN a fixed place, so the result does not
        // depend on the order of the lists.
        if (!earliest || std::strong_order(list.front(), *earliest) < 0)
            earliest = list.front();
    }
    return earliest;
}

}  // namespace kelvanor::desk
