/*
 * Looks up a built-in aggregation's name by its enum value, so the array must follow the enum's
 * order.
 */
#include "kelvanor-desk/lap_details/lap_details_metric.hpp"

#include <array>

namespace kelvanor::desk {

std::string_view builtin_aggregation_name(BuiltinAggregation aggregation) {
    static constexpr std::array<std::string_view, 9> names = {
        "Current", "First", "Last", "Change", "Mean", "Integral", "Median", "Min", "Max"};
    return names[static_cast<std::size_t>(aggregation)];
}

}  // namespace kelvanor::desk
