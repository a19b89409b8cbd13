/*
 * Answers recorded queries ahead of a batch and keeps each answer under its index, for the batch
 * that later takes them out of the shared state. The stored answers share ten seconds of run time
 * and 768 KiB of encoded text, both counted in that state, so a call can be refused for what
 * earlier calls used. A second entry point answers one projection directly, without storing it or
 * charging its time.
 */
#include "kelvanor-worker/telemetry/stored_raw_batches.hpp"

#include <limits>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/recorded_metadata.hpp"
#include "kelvanor-worker/telemetry/recorded_projection.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

constexpr std::uint64_t batch_index_limit = 16;
constexpr ExecutionDuration batch_budget = std::chrono::seconds(10);
constexpr ExecutionDuration recorded_query_slice = std::chrono::milliseconds(7500);
constexpr std::size_t batch_reply_bytes = 786'432;  // 768 KiB

ApplicationError refused(ErrorCode code, const char* message) {
    return ApplicationError::make(code, message);
}

// Accepts whole numbers from 0 to 15; 16, -1, 3.5 and a missing index give nullopt. Signed values
// are read apart so that a negative one is refused and not turned into a large unsigned one.
std::optional<std::uint64_t> read_index(const Json& arguments) {
    const auto index = arguments.is_object() ? arguments.find("index") : arguments.end();
    if (!arguments.is_object() || index == arguments.end() || !index->is_number_integer()) {
        return std::nullopt;
    }
    if (index->is_number_unsigned()) {
        const auto value = index->get<std::uint64_t>();
        return value < batch_index_limit ? std::optional(value) : std::nullopt;
    }
    const auto value = index->get<std::int64_t>();
    return value >= 0 && static_cast<std::uint64_t>(value) < batch_index_limit
               ? std::optional(static_cast<std::uint64_t>(value))
               : std::nullopt;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

Outcome store_recorded_raw(WorkerTelemetryState& state, Json arguments) {
    const auto index = read_index(arguments);
    if (!index) {
        return std::unexpected(refused(ErrorCode::invalid_arguments, "Invalid raw batch index."));
    }
    // Checked before the query runs, so a repeated index costs no query time and the emplace at
    // the end always inserts.
    if (state.stored_raw_batches.contains(*index)) {
        return std::unexpected(refused(ErrorCode::invalid_arguments, "Duplicate raw batch index."));
    }
    const ExecutionTime start = execution_now();
    if (state.preparation_duration >= batch_budget) {
        return std::unexpected(refused(ErrorCode::limit_exceeded,
                                       "Batch calculation time is exhausted. Narrow its queries."));
    }
    const ExecutionDuration remaining = batch_budget - state.preparation_duration;
    Json request = arguments.is_object() && arguments.contains("request")
                       ? std::move(arguments["request"])
                       : Json(nullptr);
    // The slice is the shorter of 7.5 s and what is left of the budget: after 1 s of use a
    // projection gets 7.5 s, after 4 s it gets 6 s. A metadata request takes no deadline, but its
    // time is charged below all the same.
    Outcome answer =
        asks_recorded_metadata(request)
            ? inspect_recorded_metadata(std::move(request))
            : project_recorded_raw(
                  state, std::move(request),
                  execution_deadline_after(start, std::min(remaining, recorded_query_slice)),
                  false);
    if (!answer) {
        return answer;
    }
    auto encoded = application::encode_result_within_limit(*answer, batch_reply_bytes);
    if (!encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    // Charged after encoding, so measuring the answer counts too. An answer that brings the total
    // to 10 s is refused although it is finished.
    state.preparation_duration += execution_elapsed_since(start);
    if (state.preparation_duration >= batch_budget) {
        return std::unexpected(refused(ErrorCode::limit_exceeded,
                                       "Raw batch exceeded its aggregate execution slice."));
    }
    // The encoding limit bounds one answer, this total bounds their sum: two answers of 409,600
    // bytes each pass alone, but together they reach 819,200, over 786,432, and the second is
    // refused.
    state.stored_raw_batch_bytes = saturating_add(state.stored_raw_batch_bytes, encoded->size());
    if (state.stored_raw_batch_bytes > batch_reply_bytes) {
        return std::unexpected(
            refused(ErrorCode::limit_exceeded,
                    "Batch result exceeds 768 KiB. Reduce rows, channels or queries."));
    }
    state.stored_raw_batches.emplace(*index, std::move(*answer));
    Json reply = Json::object();
    reply["index"] = *index;
    return reply;
}

Outcome evaluate_recorded_projection(WorkerTelemetryState& state, Json arguments) {
    return project_recorded_raw(state, std::move(arguments),
                                execution_deadline_after(execution_now(), recorded_query_slice),
                                false);
}

}  // namespace kelvanor::worker
