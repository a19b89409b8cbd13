#include "kelvanor-desk/widgets/widget_value_ranges.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace kelvanor::desk {
namespace {

void widen(std::optional<DataRange>& range, double bound) {
    if (!std::isfinite(bound))
        return;
    if (!range) {
        range = DataRange{bound, bound};
        return;
    }
    range->low = std::min(range->low, bound);
    range->high = std::max(range->high, bound);
}

}  // namespace

std::optional<double> earliest_first_value(std::span<const std::vector<double>> lists) {
    std::optional<double> earliest;
    for (const auto& list : lists) {
        if (list.empty())
            continue;
        if (!earliest || std::strong_order(list.front(), *earliest) < 0)
            earliest = list.front();
    }
    return earliest;
}

std::optional<DataRange> histogram_value_range(std::span<const std::optional<DataRange>> laps,
                                               std::optional<DataRange> start) {
    for (const auto& lap : laps) {
        if (!lap)
            continue;
        widen(start, lap->low);
        widen(start, lap->high);
    }
    return start;
}

}  // namespace kelvanor::desk
