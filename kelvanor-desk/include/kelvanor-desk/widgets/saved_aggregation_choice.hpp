#pragma once
// Between the aggregation selects' values and the aggregations a saved widget keeps: a chosen
// value as it is saved (a script whole, with its source), and the offered value that stands for
// a saved aggregation (the same built-in, or the library script saved alike).

#include <optional>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"

namespace kelvanor::desk {

application::records::script_settings::SavedAggregation saved_aggregation_of(
    const AggregationValue& value);

std::optional<AggregationValue> offered_value_of(
    const application::records::script_settings::SavedAggregation& saved,
    const std::vector<AggregationValue>& offered);

}  // namespace kelvanor::desk
