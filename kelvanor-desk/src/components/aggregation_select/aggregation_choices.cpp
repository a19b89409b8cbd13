/*
 * Builds the list of aggregations a select can offer, splits it into built-in and script sections,
 * and finds the library script behind a scripted value. Scripted choices come from the math
 * channel registry, if the app has one; without it only the built-in kinds and a scripted current
 * value remain.
 */
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"

#include <algorithm>

#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::SharedScriptedAggregation;

const MathChannelRegistry* library(const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    return registry ? &registry->entity.read(app) : nullptr;
}

bool listed(const std::vector<AggregationValue>& choices, const AggregationValue& value) {
    return std::ranges::any_of(
        choices, [&](const AggregationValue& c) { return same_aggregation(c, value); });
}

}  // namespace

std::vector<AggregationValue> aggregation_choices(bool include_current,
                                                  const std::optional<AggregationValue>& current,
                                                  const kui::App& app) {
    std::vector<AggregationValue> choices;
    const auto first =
        include_current ? telemetry::Aggregation::Current : telemetry::Aggregation::First;
    // Walks the enum by its numeric value, so the kinds offered must stay consecutive and end at
    // `Max`; one placed after it would not appear.
    for (auto kind = static_cast<std::uint8_t>(first);
         kind <= static_cast<std::uint8_t>(telemetry::Aggregation::Max); ++kind)
        choices.push_back(AggregationValue{static_cast<telemetry::Aggregation>(kind)});
    if (const MathChannelRegistry* registry = library(app))
        for (const AggregationChoice& offered : registry->aggregations)
            if (offered.aggregation) {
                AggregationValue value{SharedScriptedAggregation(offered.aggregation)};
                // The first of several equal aggregations wins, so registry order decides which
                // record is shown.
                if (!listed(choices, value))
                    choices.push_back(std::move(value));
            }
    // A script in use but no longer in the registry stays selectable. A built-in current value is
    // not added: with `include_current` false, `Current` stays out even when it is selected.
    if (current && std::holds_alternative<SharedScriptedAggregation>(current->value) &&
        !listed(choices, *current))
        choices.push_back(*current);
    return choices;
}

std::vector<AggregationSection> aggregation_choice_sections(
    const std::vector<AggregationValue>& choices) {
    AggregationSection built_in{.title = std::nullopt, .values = {}};
    AggregationSection scripts{.title = kui::SharedString(aggregation_scripts_title), .values = {}};
    for (const AggregationValue& value : choices)
        (std::holds_alternative<SharedScriptedAggregation>(value.value) ? scripts : built_in)
            .values.push_back(value);
    // Both sections are returned even when empty, built-in first; values keep their relative order
    // within each.
    return {std::move(built_in), std::move(scripts)};
}

std::shared_ptr<const LibraryScript> aggregation_library_script(const AggregationValue& value,
                                                                const kui::App& app) {
    const auto* scripted = std::get_if<SharedScriptedAggregation>(&value.value);
    const MathChannelRegistry* registry = library(app);
    if (scripted == nullptr || !*scripted || registry == nullptr || !registry->scripts)
        return nullptr;
    const auto& aggregation = **scripted;
    std::optional<std::string> file_name;
    // The name is an optional holding a pointer, so both levels are checked; without a name the
    // lookup is left with the source text.
    if (aggregation.file_name && *aggregation.file_name)
        file_name = **aggregation.file_name;
    auto script = find_script(*registry->scripts, file_name, *aggregation.source);
    // The lookup goes by file name and source, not by kind, so a match of another kind is turned
    // down here.
    if (script && script->kind != ScriptKind::Aggregation)
        return nullptr;
    return script;
}

}  // namespace kelvanor::desk
