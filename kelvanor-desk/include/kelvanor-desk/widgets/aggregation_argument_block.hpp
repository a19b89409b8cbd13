#pragma once
// The "Aggregation arguments" block of a widget's settings view for a library script aggregation:
// one field per input the script declares, a number typed in (in the unit of the aggregated
// channel when the input says "channel") or a channel chosen in the channel argument field. A
// number that is no number for its input is marked and changes nothing. A script the library no
// longer has shows the inputs its record's own source declares. Each change hands the
// owner a step that makes the script with that argument changed; the owner replaces its
// aggregation by the result.

#include <functional>
#include <optional>
#include <string>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "ui-framework/div.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

using ScriptArgumentEdit = std::function<telemetry::scripting::ScriptedAggregation(
    const telemetry::scripting::ScriptedAggregation&)>;
using ScriptArgumentChange = std::function<void(const ScriptArgumentEdit& edit, kui::App& app)>;

// None for a built-in, or a library script that declares no inputs.
std::optional<kui::Div> aggregation_argument_block(
    const application::records::script_settings::SavedAggregation& aggregation,
    const std::optional<telemetry::scripting::Channel>& channel, const std::string& id,
    ScriptArgumentChange change, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
