#pragma once
// The library aggregation scripts that a widget's changed settings name, bound against the
// script library before the settings are applied. Settings come in groups (a table's columns, a
// stint's axes), each a list of aggregation settings; a script setting is bound unless the
// previous settings' group of the same position holds an equal one, which the widget keeps as
// it has it. Built-ins need no binding. The first refusal of the library's checks is returned.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk {

using AggregationSettingGroups =
    std::vector<std::vector<application::records::script_settings::AggregationSetting>>;
// By group and position: the bound script, or none.
using AggregationScriptBindings = std::vector<
    std::vector<std::optional<application::records::script_settings::SavedAggregation>>>;

std::expected<AggregationScriptBindings, application::ApplicationError>
bind_new_aggregation_scripts(const AggregationSettingGroups& groups,
                             const AggregationSettingGroups* previous,
                             const LibraryScripts& library);

// The binding at (group, position), when there is one.
const application::records::script_settings::SavedAggregation* binding_at(
    const AggregationScriptBindings& bindings, std::size_t group, std::size_t position);

}  // namespace kelvanor::desk
