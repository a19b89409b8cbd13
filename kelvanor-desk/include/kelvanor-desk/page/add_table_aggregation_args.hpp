#pragma once
// The argument fields of a metric's script aggregation in the add-table dialog: one field per
// input the script declares, a number in a display unit of the user's choice or a channel chosen
// (the channel argument field, "Not bound" while it shows no channel).
// A number whose unit is "channel" is read in the unit of the metric's channel. The dialogs read
// the declaration from the script's own source, in the library or not, as a widget's settings
// block does.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

// Shown for a script aggregation whose script is not in the library or declares inputs.
bool shows_aggregation_arguments(const AggregationValue& aggregation, const kui::App& app);

// The script as one argument edit leaves it; an edit handler applies it to the script the
// dialog holds now.
using AggregationScriptEdit = std::function<telemetry::scripting::ScriptedAggregation(
    const telemetry::scripting::ScriptedAggregation&)>;
using AggregationArgumentEdit =
    std::function<void(const AggregationScriptEdit& edit, kui::App& app)>;

// The argument section of `script` under `id` in a widget's settings: a number whose unit is
// "channel" is shown in the unit kind `channel` has on the selected laps' outings, "no unit"
// without one. The declaration is read from the script's own source, in the library or not.
kui::AnyElement aggregation_script_arguments(
    const telemetry::scripting::SharedScriptedAggregation& script,
    const std::optional<telemetry::scripting::Channel>& channel, const std::string& id,
    AggregationArgumentEdit change, kui::Window& window, kui::App& app);

// The fields of a script aggregation under `id` in an add dialog, for the channel the aggregation
// reduces; none for a built-in or a script that declares no inputs.
std::optional<kui::Div> aggregation_argument_fields(
    const AggregationValue& aggregation,
    const std::optional<telemetry::scripting::Channel>& channel, const std::string& id,
    AggregationArgumentEdit change, kui::Window& window, kui::App& app);

// The fields of a metric under `{prefix}-aggregation-args`.
std::optional<kui::Div> aggregation_argument_fields(
    const TableMetricEntry& entry, const std::string& prefix,
    const kui::WeakEntity<AddTableDialogState>& dialog, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
