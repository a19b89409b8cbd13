#pragma once

// Steps that telemetry query execution shares with the kinds it evaluates.

#include <optional>
#include <vector>

#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"
#include "telemetry-lib/telemetry_files/event_filter.hpp"

namespace kelvanor::worker {

// The telemetry of an admitted source: the math overlay's while one is
// installed, else the live outing's, else the completed recorded storage.
telemetry::StorageHandle source_telemetry(const AdmittedSource& source);

// The read-only view the analyses read the source through.
analysis::SourceView source_view(const AdmittedSource& source, const Uuid& id);

// Runs the lap detector over the source in steps of 256 samples; nothing when
// the deadline passes first. Without a track and a recorded finish point the
// source is one lap and the deadline is not consulted.
std::optional<std::vector<telemetry::LapPtr>> detect_laps_within_slice(
    const telemetry::StorageHandle& storage, const telemetry::TrackHandle& track,
    ExecutionTime deadline);

// The lap sample page request of a lap channel selection.
analysis::LapSampleRequest lap_sample_request(
    const application::records::lap_queries::Channels& selection);

// The range aggregations of a query in the engine's form.
std::vector<analysis::RequestedAggregation> requested_aggregations(
    const std::vector<application::records::worker::RangeAggregation>& entries);

// The events query's filters in the library's form.
std::vector<telemetry::EventFilter> event_filters(
    const std::vector<application::records::telemetry::EventFilter>& filters);

// The value of one query kind against an admitted source.
application::Outcome evaluate_query_kind(const AdmittedSource& source, const Uuid& id,
                                         const std::optional<Uuid>& snapshot,
                                         const application::records::worker::QueryKind& kind,
                                         std::vector<Json> math_channels, ExecutionTime deadline);

}  // namespace kelvanor::worker
