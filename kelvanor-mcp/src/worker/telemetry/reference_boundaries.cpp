/*
 * Holds the steps around lap references: preparing the boundaries through the ordinary telemetry
 * query, reading the source from a reply, turning a reply into a context for one lap, and working
 * out how much execution time is left.
 */
#include "reference_boundaries.hpp"

#include "kelvanor-mcp/worker/telemetry/telemetry_query.hpp"

namespace kelvanor::mcp::worker {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

Outcome prepare_lap_boundaries(WorkerTelemetryState& state, Json context, ExecutionTime deadline) {
    if (!context.is_object() || context.value("query", Json()) != "prepare") {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Lap calculations require prepared source boundaries."));
    }
    // The context is this function's own copy, so the caller's query name stays as it was.
    context["query"] = "__prepare_laps";
    return execute_telemetry_query(state, context, deadline);
}

std::expected<Uuid, ApplicationError> reply_source(const Json& reply) {
    // A missing source becomes null and ends in the same type error as a source that is not a
    // string.
    const Json source = reply.value("source", Json());
    auto id = source.is_string() ? application::parse_uuid(source.get<std::string>())
                                 : std::unexpected(std::string("invalid type: expected a "
                                                               "formatted UUID string"));
    if (!id) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, id.error()));
    }
    return *id;
}

Json tagged_reference_context(Json reply, const Uuid& lap) {
    reply.erase("result");
    reply["lap"] = lap.to_string();
    return reply;
}

ExecutionTime take_execution_slice(WorkerTelemetryState& state, ExecutionDuration slice) {
    // With a slice of 100 ms, 30 ms of preparation and 20 ms deferred leave 50 ms from now; 120 ms
    // spent leave a deadline of now, not one in the past. The deferred time is cleared so that it
    // is charged once.
    const ExecutionDuration spent = state.preparation_duration + state.deferred_duration;
    state.deferred_duration = {};
    return execution_deadline_after(execution_now(),
                                    spent >= slice ? ExecutionDuration(0) : slice - spent);
}

}  // namespace kelvanor::mcp::worker
