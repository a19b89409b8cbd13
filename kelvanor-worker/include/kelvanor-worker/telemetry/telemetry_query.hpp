#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// The `telemetry` operation: one query against one admitted source, within
// 7.5 s of execution time less what earlier preparation requests spent.
application::Outcome handle_telemetry_query(WorkerTelemetryState& state, Json arguments);

// The whole query under a caller's deadline: the source must hold exactly
// the requested boundary; an analysis context is applied (laps re-detected
// against its track) unless its revision is already applied; the kind's
// value is wrapped in the reply object that restates the boundary,
// revisions and track identities it was computed on.
application::Outcome execute_telemetry_query(WorkerTelemetryState& state, Json arguments,
                                             ExecutionTime deadline);

// A query read and checked against the boundary its source holds.
struct CheckedQuery {
    application::records::worker::TelemetryQuery query;
    AdmittedSource* source = nullptr;
    std::uint64_t boundary = 0;
};

// The first steps of a query, which change nothing: reading it and checking
// that its source holds exactly the requested boundary.
std::expected<CheckedQuery, application::ApplicationError> check_telemetry_query(
    WorkerTelemetryState& state, Json arguments);

// Whether the rest of the checked query only reads its source: no request
// math, a kind that runs no script, and nothing to bring the source to (its
// laps detected, its context applied). Such queries may run side by side.
bool reads_source_only(const CheckedQuery& checked);

// The rest of a query that only reads its source (see above): the same reply
// as `execute_telemetry_query`, without a change to the source.
application::Outcome evaluate_checked_query(CheckedQuery& checked, ExecutionTime deadline);

// The track of an analysis context (none when it names none) and its two
// identities: the track on this source, and its definition on any source.
struct ContextTrack {
    telemetry::TrackHandle track;
    std::optional<Uuid> track_id;
    std::optional<Uuid> definition_id;
};
std::expected<ContextTrack, application::ApplicationError> resolve_context_track(
    const Uuid& source, const application::records::worker::SourceContext& context);

struct QueryMetadata {
    Uuid source;
    std::optional<Uuid> snapshot;
    std::optional<Json> download;
    std::uint64_t input_boundary = 0;
    std::optional<std::uint64_t> native_revision;
    std::optional<std::uint64_t> context_revision;
    std::optional<Uuid> track;
    std::optional<Uuid> track_definition;
    std::optional<std::int64_t> absolute_start_microseconds;
};

// {source, snapshot, download, input_boundary, native_revision,
// context_revision, track, track_definition, time_origin,
// absolute_start_microseconds, result}; absent values are null.
Json build_recorded_metadata(const QueryMetadata& metadata, Json result);

}  // namespace kelvanor::worker
