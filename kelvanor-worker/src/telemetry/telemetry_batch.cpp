#include "kelvanor-worker/telemetry/telemetry_batch.hpp"

#include <array>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/worker/telemetry_batch.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

constexpr std::size_t max_batch_queries = 16;
constexpr std::size_t batch_result_cap = 786'432;  // 768 KiB
constexpr ExecutionDuration batch_slice = std::chrono::seconds(10);
constexpr std::string_view prepared_raw_kind = "__prepared_raw";

constexpr std::array<std::string_view, 12> read_only_kinds = {
    "raw",       "plot",      "laps",        "events",       "inspect",      "preview",
    "aggregate", "resampled", "optimal_lap", "lap_channels", "compare_laps", prepared_raw_kind};

std::optional<std::string_view> read_only_kind(const Json& query) {
    const auto tag = query.is_object() ? query.find("query") : query.end();
    if (!query.is_object() || tag == query.end() || !tag->is_string()) {
        return std::nullopt;
    }
    const auto& text = tag->get_ref<const std::string&>();
    for (auto kind : read_only_kinds) {
        if (kind == text) {
            return kind;
        }
    }
    return std::nullopt;
}

Json member_or_null(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

std::expected<Json, ApplicationError> take_prepared_raw(std::map<std::uint64_t, Json>& stored,
                                                        std::size_t index, const Json& query) {
    const auto found = stored.find(index);
    ApplicationError mismatch =
        ApplicationError::invalid_arguments("Prepared raw page does not match this batch entry.");
    mismatch.details["query_index"] = index;
    if (found == stored.end()) {
        return std::unexpected(std::move(mismatch));
    }
    Json result = std::move(found->second);
    stored.erase(found);
    const bool matches =
        member_or_null(result, "source") == member_or_null(query, "source") &&
        member_or_null(result, "snapshot") == member_or_null(query, "snapshot") &&
        member_or_null(result, "native_revision") == member_or_null(query, "native_revision") &&
        member_or_null(result, "input_boundary") == member_or_null(query, "through");
    if (!matches) {
        return std::unexpected(std::move(mismatch));
    }
    return result;
}

}  // namespace

Outcome handle_telemetry_batch(WorkerTelemetryState& state, const Json& arguments) {
    auto batch = application::read_value<application::Record<records::Batch>>(arguments);
    if (!batch) {
        return std::unexpected(ApplicationError::invalid_arguments(batch.error()));
    }
    const std::vector<Json>& list = batch->queries;
    if (list.empty() || list.size() > max_batch_queries) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Use one to sixteen queries per batch."));
    }
    const ExecutionDuration spent = state.preparation_duration + state.deferred_duration;
    state.preparation_duration = {};
    state.deferred_duration = {};
    const ExecutionDuration remaining =
        spent >= batch_slice ? ExecutionDuration(0) : batch_slice - spent;
    const ExecutionTime deadline = execution_deadline_after(execution_now(), remaining);
    std::map<std::uint64_t, Json> stored = std::move(state.stored_raw_batches);
    state.stored_raw_batches.clear();
    state.stored_raw_batch_bytes = 0;

    Json results = Json::array();
    std::size_t encoded_total = 0;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const Json& query = list[index];
        if (execution_now() >= deadline) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded,
                                       "Batch exceeded its execution slice. Use a smaller batch."));
        }
        const auto kind = read_only_kind(query);
        if (!kind) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "This operation is not a read-only batch query."));
        }
        auto result = *kind == prepared_raw_kind ? take_prepared_raw(stored, index, query)
                                                 : execute_telemetry_query(state, query, deadline);
        if (!result) {
            result.error().details["query_index"] = index;
            return std::unexpected(std::move(result.error()));
        }
        auto encoded = application::encode_result_within_limit(*result, batch_result_cap);
        if (!encoded) {
            return std::unexpected(std::move(encoded.error()));
        }
        encoded_total += encoded->size();
        if (encoded_total > batch_result_cap) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Batch result exceeds 768 KiB. Reduce rows, channels or queries."));
        }
        // The text measured is the text sent: the reply is not encoded a second time.
        results.push_back(telemetry::json::verbatim_json(*encoded));
    }
    const std::size_t count = results.size();
    Json reply = Json::object();
    reply["results"] = std::move(results);
    reply["count"] = count;
    reply["status"] = "complete";
    reply["snapshot_semantics"] = "one_coherent_revision_per_outing";
    return reply;
}

}  // namespace kelvanor::worker
