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

struct ExportPresentation {
    const telemetry::TelemetryFile& file;
    const telemetry::scripting::OutingView& outing;
    const ReplayOutcome& outcome;
    const std::optional<LapWindow>& window;
    std::uint64_t confirmed = 0;
    const AnalysisLimits& limits;
    telemetry::ExecutionInstant deadline;
    telemetry::ExecutionInstant start;
};

// Completes the export result: status and callback statistics, the coverage
// of the selected rows, the exact emissions and the events of the window.
application::Outcome present_script_export(application::Json object,
                                           const ExportPresentation& presentation);

}  // namespace kelvanor::analysis
