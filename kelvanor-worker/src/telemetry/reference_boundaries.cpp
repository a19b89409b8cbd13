/*
 * Steps for lap calculations that set a target against a reference: preparing source boundaries,
 * checking that two sources or queries fit together, and shaping the reply. Contexts and replies
 * are taken by value and handed back changed, so the caller's copy is touched only if it was moved
 * in. The worker state is used just by the preparing step and the time slice.
 */
#include "reference_boundaries.hpp"

#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-application/json_equality.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"

namespace kelvanor::worker {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

// Callers pass `prepare`, rewritten here to `__prepare_laps`; a context that already names the
// latter is refused.
Outcome prepare_lap_boundaries(WorkerTelemetryState& state, Json context, ExecutionTime deadline) {
    if (!context.is_object() || context.value("query", Json()) != "prepare") {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Lap calculations require prepared source boundaries."));
    }
    context["query"] = "__prepare_laps";
    return execute_telemetry_query(state, context, deadline);
}

// `reply` must be an object. A missing source gives the same type error as one that is not a
// string.
std::expected<Uuid, ApplicationError> reply_source(const Json& reply) {
    const Json source = reply.value("source", Json());
    auto id = source.is_string() ? application::parse_uuid(source.get<std::string>())
                                 : std::unexpected(std::string("invalid type: expected a "
                                                               "formatted UUID string"));
    if (!id) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, id.error()));
    }
    return *id;
}

std::expected<void, ApplicationError> check_reference_track(const analysis::SourceView& target,
                                                            const analysis::SourceView& reference) {
    return analysis::compare_track_definitions(target, reference);
}

Json label_reference_lap(Json reply, const Uuid& lap) {
    reply.erase("result");
    reply["lap"] = lap.to_string();
    return reply;
}

// Queries on different sources pass; on one source they must agree in full, so a differing
// revision is a conflict.
std::expected<void, ApplicationError> check_same_outing_reference(const Json& target,
                                                                  const Json& reference,
                                                                  std::string_view message) {
    const auto source = [](const Json& query) {
        return query.is_object() ? query.value("source", Json()) : Json();
    };
    // The order of an object's members carries no meaning in request text, so it is not compared;
    // an integer and a float of one value stay different, as the readers refuse 1.0 for 1.
    if (application::same_json(source(target), source(reference)) &&
        !application::same_json(target, reference)) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, message));
    }
    return {};
}

Json attach_reference_result(Json reply, Json reference_context, Json result, bool same_source) {
    reply["reference_context"] = std::move(reference_context);
    reply["result"] = std::move(result);
    reply["snapshot_semantics"] = "one_coherent_revision_per_outing";
    // Nothing is compared here, so the tracks of two sources must have been checked beforehand.
    reply["track_compatibility"] =
        same_source ? "same_analysis_context" : "matching_geometry_and_sector_boundaries";
    return reply;
}

// Time already spent counts against the slice: of 100 ms, with 30 in preparation and 20 deferred,
// 50 remain. An overspent slice ends now.
ExecutionTime take_execution_slice(WorkerTelemetryState& state, ExecutionDuration slice) {
    const ExecutionDuration spent = state.preparation_duration + state.deferred_duration;
    // Cleared once counted, or the next slice would be charged for it again.
    state.deferred_duration = {};
    return execution_deadline_after(execution_now(),
                                    spent >= slice ? ExecutionDuration(0) : slice - spent);
}

}  // namespace kelvanor::worker
