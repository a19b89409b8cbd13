/*
 * Converts aggregations between the value form and the saved form, each holding either a built-in
 * kind or a shared script. The lookups build on these conversions and compare in saved form, one
 * to find a saved choice among those offered, the other to see whether the registry now gives a
 * different script.
 */
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"

#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

namespace {

namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;

}  // namespace

ss::SavedAggregation saved_aggregation_of(const AggregationValue& value) {
    // Built-in kinds are cast by number here and cast back in aggregation_value_of, so the two
    // enums must keep matching numbers.
    if (const auto* built_in = std::get_if<telemetry::Aggregation>(&value.value))
        return ss::SavedAggregation{static_cast<wr::AggregationKind>(*built_in)};
    return ss::SavedAggregation{
        std::get<telemetry::scripting::SharedScriptedAggregation>(value.value)};
}

AggregationValue aggregation_value_of(const ss::SavedAggregation& saved) {
    if (const auto* script =
            std::get_if<telemetry::scripting::SharedScriptedAggregation>(&saved.value))
        return AggregationValue{*script};
    return AggregationValue{
        static_cast<telemetry::Aggregation>(std::get<wr::AggregationKind>(saved.value))};
}

std::optional<AggregationValue> offered_value_of(const ss::SavedAggregation& saved,
                                                 const std::vector<AggregationValue>& offered) {
    // The first match wins, and the offered value is returned rather than one rebuilt from the
    // saved form.
    for (const AggregationValue& value : offered)
        if (same_saved_aggregation(saved_aggregation_of(value), saved))
            return value;
    return std::nullopt;
}

std::optional<ss::SavedAggregation> refreshed_aggregation(const ss::SavedAggregation& saved,
                                                          const kui::App& app) {
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&saved.value);
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    // An empty result covers a built-in kind, an absent registry, a refresh that yields nothing
    // and an unchanged script alike; a caller can't tell them apart.
    if (script == nullptr || registry == nullptr)
        return std::nullopt;
    const auto refreshed =
        refresh_aggregation(registry->entity.read(app), AggregationValue{*script});
    if (!refreshed)
        return std::nullopt;
    ss::SavedAggregation fresh = saved_aggregation_of(*refreshed);
    // Only a real difference is returned, so a value means the saved aggregation is out of date.
    if (same_saved_aggregation(fresh, saved))
        return std::nullopt;
    return fresh;
}

}  // namespace kelvanor::desk
