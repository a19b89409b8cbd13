#pragma once
// The lap table widget's channel columns: the aggregation list of a column cleaned of repeats
// (two built-in entries of one kind, or two scripts with the same definition).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"

namespace kelvanor::desk {

// Equal saved aggregations: the same built-in, or script definitions written alike.
bool same_saved_aggregation(const application::records::script_settings::SavedAggregation& a,
                            const application::records::script_settings::SavedAggregation& b);

// The setting form of a saved aggregation: a built-in as itself, a script as its library
// reference (its path, the revision of the source it holds, its number inputs and its channel
// inputs as choices, named as the script).
application::records::script_settings::AggregationSetting aggregation_setting_of(
    const application::records::script_settings::SavedAggregation& saved);

// The first occurrence of each aggregation, in order; a built-in and a script never repeat each
// other.
std::vector<application::records::script_settings::SavedAggregation> dedupe_aggregations(
    const std::vector<application::records::script_settings::SavedAggregation>& aggregations);

}  // namespace kelvanor::desk
