#pragma once
// Between the aggregation selects' values and the aggregations a saved widget keeps: a chosen
// value as it is saved (a script whole, with its source), and the offered value that stands for
// a saved aggregation (the same built-in, or the library script saved alike), and a saved script
// brought up to date with the library.

#include <optional>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"

namespace kelvanor::desk {

application::records::script_settings::SavedAggregation saved_aggregation_of(
    const AggregationValue& value);

// A saved aggregation as a select's value: the built-in kind, or the saved script as it runs.
AggregationValue aggregation_value_of(
    const application::records::script_settings::SavedAggregation& saved);

std::optional<AggregationValue> offered_value_of(
    const application::records::script_settings::SavedAggregation& saved,
    const std::vector<AggregationValue>& offered);

// The library's current version of a saved script aggregation (keeping its settings); none for a
// built-in, a script the library no longer declares, or one that is current.
std::optional<application::records::script_settings::SavedAggregation> refreshed_aggregation(
    const application::records::script_settings::SavedAggregation& saved, const kui::App& app);

}  // namespace kelvanor::desk
