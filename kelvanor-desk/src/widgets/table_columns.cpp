/*
 * Converts saved table aggregations into the setting form that names a script with its arguments,
 * and drops repeats from a list of them. The two jobs are independent. Removing repeats rests on
 * an equality that tries a cheap identity test before comparing written forms, while the
 * conversion flattens a script's plain values and bound channels into one argument map.
 */
#include "kelvanor-desk/widgets/table_columns.hpp"

#include <algorithm>

#include "kelvanor-desk/page/structural/channel_choice.hpp"

namespace kelvanor::desk {

namespace ss = application::records::script_settings;

// Equal written forms: the same kind, or script definitions that are equal (a shared one is
// equal to itself).
bool same_saved_aggregation(const ss::SavedAggregation& a, const ss::SavedAggregation& b) {
    if (a.value.index() != b.value.index())
        return false;
    const auto* first = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&a.value);
    const auto* second = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&b.value);
    // Equal indexes mean both pointers are set or both are null, so testing one covers the other.
    // Two separate script objects with the same content fail this test and go on to the written
    // form.
    if (first != nullptr && *first == *second)
        return true;
    return ss::SavedAggregationKind::write(a) == ss::SavedAggregationKind::write(b);
}

ss::AggregationSetting aggregation_setting_of(const ss::SavedAggregation& saved) {
    if (const auto* kind =
            std::get_if<application::records::widgets::AggregationKind>(&saved.value))
        return {*kind};
    const auto& script = *std::get<telemetry::scripting::SharedScriptedAggregation>(saved.value);
    ss::ScriptAggregationSetting reference{
        .script = script.file_name ? **script.file_name : *script.name,
        .script_revision = script.source_revision(),
        .arguments = {},
        .name = *script.name};
    for (const auto& [name, value] : *script.args)
        reference.arguments.emplace(name, ss::ArgumentChoice{value});
    // A channel bound to an input reads as the choice that would bind it again.
    for (const auto& [name, channel] : *script.channels) {
        // emplace leaves an existing entry alone, so a name found among both args and channels
        // keeps its arg value. A channel that yields no choice is left out.
        if (auto choice = structural::choice_for_channel(channel))
            reference.arguments.emplace(name, std::move(*choice));
    }
    return {reference};
}

std::vector<ss::SavedAggregation> dedupe_aggregations(
    const std::vector<ss::SavedAggregation>& aggregations) {
    // The first of several equal entries is kept, in its place: A, B, A gives A, B.
    std::vector<ss::SavedAggregation> kept;
    for (const auto& aggregation : aggregations) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return same_saved_aggregation(k, aggregation);
        });
        if (!seen)
            kept.push_back(aggregation);
    }
    return kept;
}

}  // namespace kelvanor::desk
