#pragma once

// A user's aggregation script, checked and started before any range is
// evaluated with it.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

namespace kelvanor::analysis {

// The requested script: its label (`path`), source, modules, number
// arguments, channel bindings in their JSON form ({"number": x},
// {"channel": {...}} or {"predefined": name}) and settings.
struct ScriptAggregationSpec {
    std::optional<std::string> path;
    std::string source;
    script_modules::ScriptModules modules;
    std::map<std::string, double, std::less<>> arguments;
    std::map<std::string, application::Json, std::less<>> inputs;
    telemetry::scripting::ScriptSettings settings;
};

struct PreparedAggregationScript {
    telemetry::scripting::AggregationScript script;
    telemetry::scripting::ScriptLimits budget;
    std::map<std::string, double, std::less<>> arguments;  // effective, by name
    std::optional<std::string> path;
    telemetry::scripting::SharedScriptMeta declaration;
    std::map<std::string, application::Json, std::less<>> inputs;
};

// Checks the size, the declaration (an aggregation script of at most
// `max_script_inputs` inputs), the bindings (channel inputs only, never a
// number) and the arguments (declared number inputs, finite, inside their
// bounds), then starts the script under the memory limit and the time left
// until `deadline`. The first failure is `invalid_arguments` naming the
// script by its path, or "The aggregation script".
std::expected<PreparedAggregationScript, application::ApplicationError> prepare_aggregation_script(
    const ScriptAggregationSpec& spec, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline);

// {script, name, unit_mode, arguments, inputs (only when bound)}.
application::Json aggregation_script_provenance(const PreparedAggregationScript& prepared);

}  // namespace kelvanor::analysis
