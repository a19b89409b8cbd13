/*
 * Picks the aggregation a restored metric gets: a script's current registry entry, or the saved
 * script when the lookup finds none; the built-in `current` becomes `max`, others stay.
 */
#include "kelvanor-desk/lap_details/restored_metrics.hpp"

namespace kelvanor::desk {

AggregationSetting restored_metric_aggregation(const AggregationSetting& saved,
                                               const RegistryAggregation& registry) {
    if (const auto* script = std::get_if<ScriptAggregation>(&saved)) {
        if (auto current = registry(script->name))
            return *current;
        return saved;
    }
    if (std::get<BuiltinAggregation>(saved) == BuiltinAggregation::current)
        return BuiltinAggregation::max;
    return saved;
}

}  // namespace kelvanor::desk
