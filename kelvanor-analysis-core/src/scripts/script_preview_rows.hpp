#pragma once

#include <optional>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

// A selected lap's time window, both ends included.
struct LapWindow {
    double start = 0.0;
    double end = 0.0;
    bool contains(double time) const { return time >= start && time <= end; }
};

struct PreviewPresentation {
    const telemetry::TelemetryFile& file;
    const telemetry::scripting::OutingView& outing;
    const ReplayOutcome& outcome;
    const std::optional<LapWindow>& window;
    bool export_mode = false;
    std::uint64_t display_points = 0;
    std::uint64_t confirmed = 0;
    const AnalysisLimits& limits;
    telemetry::ExecutionInstant deadline;
    telemetry::ExecutionInstant start;
};

// Completes the result: status and callback statistics, the coverage of the
// selected rows, then for an export the exact emissions and every event of
// the window, for a preview the curve and the window's first events.
application::Outcome present_script_preview(application::Json object,
                                            const PreviewPresentation& presentation);

}  // namespace kelvanor::analysis
