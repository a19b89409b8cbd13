#pragma once

// Script previews over a held source: the "preview" query kind and the
// preview selection of a reference analysis.

#include <optional>

#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-script-modules/script_modules.hpp"
#include "query_support.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::worker {

// The settings when they read as a map of setting values, else none.
telemetry::scripting::ScriptSettings preview_settings(const Json& settings);

struct PreviewRequest {
    const std::string& script;
    const script_modules::ScriptModules& modules;
    // Used only when it reads as a map of setting values.
    const Json& settings;
    const std::optional<Uuid>& lap;
    const std::map<std::string, application::records::script_queries::Binding, std::less<>>&
        overrides;
    std::uint64_t max_points = 0;
};

application::Outcome run_reference_preview(
    const analysis::SourceView& target, const PreviewRequest& request,
    const std::optional<analysis::ReferenceLapRequest>& reference, ExecutionTime deadline);

}  // namespace kelvanor::worker
