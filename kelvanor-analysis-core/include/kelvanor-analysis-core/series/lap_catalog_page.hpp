#pragma once

#include <cstdint>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// A lap's identity within its source (first sample id and start time under
// the source and its track).
Uuid lap_identity(const SourceView& view, const telemetry::Lap& lap);

// One page of the source's laps (the recorded laps, then the open lap), each
// its summary with `id` and `index` added, and an `id` in each sector:
// {laps, total, next_offset}. 1 to 256 laps per page; the deadline is checked
// before each entry.
application::Outcome lap_catalog_page(const SourceView& view, std::uint64_t offset,
                                      std::uint64_t limit, bool sectors,
                                      const AnalysisLimits& limits,
                                      telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
