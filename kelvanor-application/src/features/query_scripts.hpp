#pragma once

// The scripts a query runs, resolved against the script library before the
// worker request is written: the modules of unsaved script text, and library
// aggregation scripts replaced by their source, modules and bindings.

#include <optional>
#include <string>

#include "kelvanor-application/features/script_resolution.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"
#include "telemetry_job.hpp"

namespace kelvanor::application {

// An empty bundle without a path; `unavailable` "The script library is
// unavailable to resolve require calls." with a path but no library.
Task<std::expected<script_modules::ScriptModules, ApplicationError>> resolve_script_modules(
    TelemetryJobContext& context, std::string source, std::optional<std::string> path);

// Replaces every library script entry of the aggregation list in place by its
// resolved form; built-in entries stay as they are.
Task<std::expected<void, ApplicationError>> resolve_aggregation_scripts(
    TelemetryJobContext& context, Json& aggregations);

// The selection's worker form with its scripts resolved: a preview's
// modules, an aggregate's library scripts.
Task<std::expected<Json, ApplicationError>> selection_worker_query(
    TelemetryJobContext& context, records::telemetry::Selection selection);

// Loads a library script on the blocking pool.
Task<std::expected<LoadedScript, ApplicationError>> load_script_apart(
    TelemetryJobContext& context, std::string path, std::optional<std::string> revision);

// The bundle's JSON form: {main, sources}, each left out when empty.
Json modules_json(const script_modules::ScriptModules& modules);

}  // namespace kelvanor::application
