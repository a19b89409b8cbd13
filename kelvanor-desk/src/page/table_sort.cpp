/*
 * Keeps a running best over all recorded values and one per group; the direction given with each
 * call decides whether larger or smaller wins.
 */
#include "kelvanor-desk/page/table_sort.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

namespace {

double better_of(double a, double b, PerformanceDirection direction) {
    return direction == PerformanceDirection::higher ? std::max(a, b) : std::min(a, b);
}

}  // namespace

void BestValueTracker::record(TableGroupKey group, PerformanceDirection direction,
                              std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return;
    // A stored best that is not finite is replaced outright rather than compared.
    best = has_best && std::isfinite(best) ? better_of(best, *value, direction) : *value;
    has_best = true;
    // Group key 0 counts toward the overall best only.
    if (group.first == 0)
        return;
    auto [entry, inserted] = best_by_group.try_emplace(group, *value);
    if (!inserted)
        entry->second =
            std::isfinite(entry->second) ? better_of(entry->second, *value, direction) : *value;
}

}  // namespace kelvanor::desk
