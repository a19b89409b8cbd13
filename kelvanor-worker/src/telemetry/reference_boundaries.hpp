#pragma once

// Steps that every analysis of a target outing against a reference lap
// shares: both sides prepared as lap preparations under one deadline, their
// source ids read back, and the reference side's reply tagged with its lap.

#include <expected>
#include <string_view>

#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// Runs a prepared source context (its `query` "prepare") as a lap
// preparation under the deadline; any other context is refused with
// "Lap calculations require prepared source boundaries.".
application::Outcome prepare_lap_boundaries(WorkerTelemetryState& state, Json context,
                                            ExecutionTime deadline);

// The `source` of a prepared reply, as UUID text.
std::expected<Uuid, application::ApplicationError> reply_source(const Json& reply);

// The reference's prepared reply without its own result, naming its lap.
Json label_reference_lap(Json reply, const Uuid& lap);

// A reference in the target's outing (the same `source`, a missing one or
// one of a query that is no object counting as null) must be the target's
// own query, member for member in any order: `conflict` with the caller's
// message otherwise.
std::expected<void, application::ApplicationError> check_same_outing_reference(
    const Json& target, const Json& reference, std::string_view message);

// A reference in another outing than the target's must lie on the same track
// definition; the engine's refusal is passed on unchanged.
std::expected<void, application::ApplicationError> check_reference_track(
    const analysis::SourceView& target, const analysis::SourceView& reference);

// The target's reply with the labelled reference, the comparison and how
// the two were made comparable.
Json attach_reference_result(Json reply, Json reference_context, Json result, bool same_source);

// What is left of `slice` once the durations charged by earlier preparations
// are taken off, never below zero; the deferred duration is consumed.
ExecutionTime take_execution_slice(WorkerTelemetryState& state, ExecutionDuration slice);

}  // namespace kelvanor::worker
