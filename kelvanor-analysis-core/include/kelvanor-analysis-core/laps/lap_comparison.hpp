#pragma once

#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// Lap and sector times of the selected laps against one reference lap, with
// their deltas (`positive_is_slower`): {reference, reference_time,
// reference_complete, unit, delta_sign, laps}. The reference lies in
// `reference_view` when given (the caller has checked the track geometry),
// else in `view`. The reference is admitted before the laps are resolved.
application::Outcome compare_with_reference(const SourceView& view,
                                            const SourceView* reference_view,
                                            const std::vector<Uuid>& laps, const Uuid& reference,
                                            const AnalysisLimits& limits,
                                            telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
