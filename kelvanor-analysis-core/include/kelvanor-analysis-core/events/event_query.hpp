#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/event_filter.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::analysis {

// Each filter's value bounds finite and ordered.
std::expected<void, application::ApplicationError> check_event_filter_bounds(
    const std::vector<telemetry::EventFilter>& filters);

// The candidate events in ascending start order, one per call; null at the end.
using EventSource = std::function<telemetry::EventHandle()>;

// One page of the recorded events that overlap [start, end] (both
// inclusive) and pass at least one filter alternative: {events, source_kind
// "recorded", overlap, offset, next_offset, filters}. `next_offset` is set
// only when a further match exists. The clock is read once per 128 events.
application::Outcome query_events(const EventSource& events, double start, double end,
                                  std::uint64_t offset, std::uint64_t limit,
                                  const std::vector<telemetry::EventFilter>& filters,
                                  const AnalysisLimits& limits,
                                  telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
