#pragma once

// A math or event script replayed over one outing: for a preview, its
// status, coverage, a curve thinned to the point budget and its first events,
// with the controls of its inputs and the laps to pick; for an export, every
// emitted value and event of the selected lap (of the whole outing without
// one), not thinned.

#include <optional>
#include <string>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/scripts/callback_channels.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::analysis {

struct ScriptPreviewRun {
    std::string source;
    script_modules::ScriptModules modules;
    telemetry::scripting::ScriptSettings settings;
    std::optional<Uuid> lap;
    InputOverrides overrides;
    bool export_mode = false;
    std::uint64_t display_points = 0;  // the curve's budget; not read for an export
};

// The result {kind, name, unit, inputs, lap, source_kind, limits, counts,
// reference, input_controls, ..., status, callback statistics, coverage,
// curve or emissions, events, execution_ms}; a script that fails while it
// replays gives status "failed", and unbound required inputs status
// "unavailable", both as results. Refusals: the reference lap, the limits,
// the declaration, the input overrides, the selected lap and the slice.
application::Outcome run_script_preview(const ScriptPreviewRun& run, const SourceView& target,
                                        const std::optional<ReferenceLapRequest>& reference,
                                        const AnalysisLimits& limits,
                                        telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
