#pragma once
// The argument fields of a metric's script aggregation in the add-table dialog: one field per
// input the script declares, a number typed in or a channel chosen (the channel argument field,
// "Not bound" while it shows no channel).
// A number whose unit is "channel" is read in the unit of the metric's channel. A script the
// library no longer has still shows the arguments its record holds, under a notice, so the
// stored values can be seen and changed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

inline constexpr const char* aggregation_script_missing_text =
    "This aggregation script is not in the script library.";

// The inputs the fields are for: the library script's declared inputs, or, for a script the
// library does not have, the inputs its record binds. None for a built-in.
std::vector<telemetry::scripting::ScriptInputDecl> aggregation_argument_inputs(
    const AggregationValue& aggregation, const kui::App& app);

// Shown for a script aggregation whose script is not in the library or declares inputs.
bool shows_aggregation_arguments(const AggregationValue& aggregation, const kui::App& app);

// A typed argument: a finite number inside the input's bounds; none for anything else.
std::optional<double> parse_aggregation_number(std::string_view text,
                                               const telemetry::scripting::NumberInputDecl& decl);

// The script as one argument edit leaves it; an edit handler applies it to the script the
// dialog holds now.
using ArgumentChange = std::function<telemetry::scripting::ScriptedAggregation(
    const telemetry::scripting::ScriptedAggregation&)>;
using AggregationArgumentEdit = std::function<void(const ArgumentChange& edit, kui::App& app)>;

// The field `id` of a channel argument of `script`; a choice hands over the edit that binds it,
// "Reset to automatic" the one that unbinds it.
kui::AnyElement aggregation_channel_argument(
    const telemetry::scripting::ScriptedAggregation& script,
    const telemetry::scripting::ScriptInputDecl& input, const std::string& id,
    AggregationArgumentEdit change, kui::Window& window, kui::App& app);

// The fields of a script aggregation under `id` (fields `{id}-{input}`), for the channel the
// aggregation reduces; none for a built-in or a script that declares no inputs.
std::optional<kui::Div> aggregation_argument_fields(
    const AggregationValue& aggregation,
    const std::optional<telemetry::scripting::Channel>& channel, const std::string& id,
    AggregationArgumentEdit change, kui::Window& window, kui::App& app);

// The fields of a metric under `{prefix}-aggregation-args`.
std::optional<kui::Div> aggregation_argument_fields(
    const TableMetricEntry& entry, const std::string& prefix,
    const kui::WeakEntity<AddTableDialogState>& dialog, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
