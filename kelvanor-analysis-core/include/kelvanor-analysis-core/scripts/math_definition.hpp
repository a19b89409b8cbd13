#pragma once

// One math definition (a script with its modules, input bindings and
// settings) run over a held outing for an analysis request, within the
// engine's size limits and the request's execution slice.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/scripts/callback_channels.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/execution/reference_settings.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

struct MathDefinition {
    std::optional<std::string> path;
    std::string source;
    script_modules::ScriptModules modules;
    InputOverrides overrides;
    telemetry::scripting::ScriptSettings settings;
};

// What the calling query adds: the sentence that tells the user how to bind
// missing inputs, and the system that names the run ("{system}:{sha256}").
struct ScriptRequestContext {
    std::string hint;
    std::string system;
    // The held source the script reads, when the caller has its view: a
    // reduced one must have prepared every channel the inputs need.
    const SourceView* source = nullptr;
};

struct MathEvaluation {
    // One entry per sample of the outing: the script's finite output there,
    // else nothing.
    std::vector<std::optional<double>> values;
    telemetry::scripting::SharedScriptMeta declaration;
    // One {name, mode, channel, optional, diagnostic} record per channel input.
    application::Json inputs;
};

// Refuses (invalid_arguments) a source of more than 512 KiB with its modules
// or more than 64 bindings, a declaration that does not read, a script of
// another kind than `expected`, more than 64 declared inputs, a bad binding,
// and a required channel input that cannot be bound (details {status
// "requires_configuration", inputs}); a failed run is "{label}: {error}".
// The label is the path, else the declared name.
std::expected<MathEvaluation, application::ApplicationError> evaluate_math_definition(
    const ScriptRequestContext& context, const telemetry::TelemetryFile& file,
    const telemetry::scripting::ExecutionLaps& laps, const MathDefinition& definition,
    telemetry::scripting::ScriptKind expected, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline);

// Each module source of `modules` by its path, as the SHA-256 of its text in
// lower-case hexadecimal; a math channel's summary and a script export name
// the modules a script ran with this way.
std::map<std::string, std::string> module_source_hashes(
    const script_modules::ScriptModules& modules);

}  // namespace kelvanor::analysis
