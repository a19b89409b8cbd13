/*
 * Runs a script preview against a target view and an optional reference lap, in display mode
 * rather than export mode, with the caller's point limit passed on to the run.
 */
#include "script_previews.hpp"

#include "kelvanor-analysis-core/scripts/script_preview_run.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::worker {

// Reads a copy, as the reader consumes its argument. Settings that fail to read give the defaults
// instead of an error, so a preview still runs.
telemetry::scripting::ScriptSettings preview_settings(const Json& settings) {
    auto read =
        application::read_value<application::records::units::ScriptSettings>(Json(settings));
    return read ? std::move(*read) : telemetry::scripting::ScriptSettings{};
}

application::Outcome run_reference_preview(
    const analysis::SourceView& target, const PreviewRequest& request,
    const std::optional<analysis::ReferenceLapRequest>& reference, ExecutionTime deadline) {
    // The request holds references, so the objects behind it must live until this call returns.
    return analysis::run_script_preview({.source = request.script,
                                         .modules = request.modules,
                                         .settings = preview_settings(request.settings),
                                         .lap = request.lap,
                                         .overrides = request.overrides,
                                         .export_mode = false,
                                         .display_points = request.max_points},
                                        target, reference, analysis::standard_analysis_limits,
                                        deadline);
}

}  // namespace kelvanor::worker
