#pragma once

#include <cstdint>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/series/series_window.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::analysis {

// The native aggregations of each column of a window of a held source: {mode
// "aggregate", offset, original_count, sparsified, time_range, semantics,
// columns}. Unsampled rows are skipped; neighbouring samples farther apart
// than the channel's own gap threshold, or across a discontinuity, join
// without area or time. 1 to 16 aggregations; `current` needs a cursor and is
// refused over a range.
application::Outcome aggregate_held_source(const telemetry::StorageHandle& source,
                                           std::uint64_t offset, std::uint64_t count,
                                           const std::vector<telemetry::ChannelName>& channels,
                                           const std::vector<telemetry::Aggregation>& aggregations,
                                           const AnalysisLimits& limits,
                                           telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
