#pragma once

// The native samples along a composed optimal lap, one page at a time.

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/laps/optimal_composition.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// 1 to 32 channels, and 1 to 2048 rows with at most 16384 values for a
// reply or 1 to 2000000 rows with at most 8000000 values for an export
// ("Select 1–{} channels, 1–{} rows, and at most {} returned values.").
std::expected<void, application::ApplicationError> check_optimal_sample_window(
    const application::records::lap_queries::OptimalSamples& request, bool export_page,
    const AnalysisLimits& limits);

// Rows [offset, offset + limit) of the composed lap's own sample positions:
// per row its coordinate on the axis and time since the lap's start, where
// it comes from (outing, lap, track, composed sector, file index and time in
// that outing), the rows where the source sector changes or that sit on a
// recorded discontinuity, and one column per channel. A channel that cannot
// be given (units that differ between the sectors' sources, a reference
// channel without a reference, a channel none of them records) is an
// unavailable column with its reason. An export page takes the export row
// and value limits; a reply page at most 2048 rows and 16384 values.
application::Outcome optimal_samples_page(
    const OptimalComposition& composition,
    const application::records::lap_queries::OptimalSamples& request, bool export_page,
    const AnalysisLimits& limits, telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
