#pragma once
// The aggregation a saved lap details metric comes back with: a library script that the math
// channel registry knows under the same name takes the registry's current entry; a built-in
// Current (which has no meaning over a whole lap) becomes Max; anything else is kept.

#include <functional>
#include <optional>
#include <string>

#include "kelvanor-desk/lap_details/lap_details_metric.hpp"

namespace kelvanor::desk {

// The registry's current entry for an aggregation script name, if it has one.
using RegistryAggregation = std::function<std::optional<ScriptAggregation>(const std::string&)>;

AggregationSetting restored_metric_aggregation(const AggregationSetting& saved,
                                               const RegistryAggregation& registry);

}  // namespace kelvanor::desk
