#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/series/aggregation_script_preparation.hpp"
#include "kelvanor-analysis-core/series/series_window.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/aggregation/aggregation.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

namespace kelvanor::analysis {

// A built-in aggregation by kind, or a user's aggregation script.
using RequestedAggregation = std::variant<telemetry::Aggregation, ScriptAggregationSpec>;

// The aggregations of each column of a window of a held source: {mode
// "aggregate", offset, original_count, sparsified, time_range, semantics,
// columns}. Unsampled rows are skipped; neighbouring samples farther apart
// than the channel's own gap threshold, or across a discontinuity, join
// without area or time. 1 to 16 aggregations; `current` needs a cursor and is
// refused over a range. A script runs over the same gap series as the
// built-in ones; its failure is reported in its summary and ends nothing.
application::Outcome aggregate_held_source(const telemetry::StorageHandle& source,
                                           std::uint64_t offset, std::uint64_t count,
                                           const std::vector<telemetry::ChannelName>& channels,
                                           const std::vector<RequestedAggregation>& aggregations,
                                           const AnalysisLimits& limits,
                                           telemetry::ExecutionInstant deadline);

// The aggregations of a raw page decoded from a recorded package, reported
// at the page's offset. Scripts with channel inputs are refused (unavailable):
// the page holds only the channels asked for.
application::Outcome aggregate_decoded_range(telemetry::RawPage page,
                                             const std::vector<RequestedAggregation>& aggregations,
                                             const AnalysisLimits& limits,
                                             telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
