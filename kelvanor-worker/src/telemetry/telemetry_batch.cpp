#include "kelvanor-worker/telemetry/telemetry_batch.hpp"

#include <array>

#include "../side_by_side.hpp"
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

// One entry's encoded result, or the failure that ends the batch.
using EncodedResult = std::expected<std::string, ApplicationError>;

EncodedResult encode_entry(Outcome result, std::size_t index) {
    if (!result) {
        result.error().details["query_index"] = index;
        return std::unexpected(std::move(result.error()));
    }
    return application::encode_result_within_limit(*result, batch_result_cap);
}

ApplicationError slice_exceeded() {
    return ApplicationError::make(ErrorCode::limit_exceeded,
                                  "Batch exceeded its execution slice. Use a smaller batch.");
}

// The batch's results, taken in the order of its queries. Queries that only
// read their sources are held back and then evaluated side by side; any
// other query first waits for those held before it, so it sees (and changes)
// the sources as it would one after the other, and the first failure in
// order ends the batch as it would there.
class BatchResults {
  public:
    explicit BatchResults(ExecutionTime deadline) : deadline_(deadline) {}

    void hold(std::size_t index, CheckedQuery query) {
        held_.push_back({.index = index, .query = std::move(query)});
    }

    // Evaluates the held queries; false when one of them ended the batch.
    bool evaluate_held() {
        std::vector<EncodedResult> encoded(held_.size());
        run_side_by_side(held_.size(), [&](std::size_t at) {
            HeldQuery& held = held_[at];
            encoded[at] =
                execution_now() >= deadline_
                    ? EncodedResult(std::unexpected(slice_exceeded()))
                    : encode_entry(evaluate_checked_query(held.query, deadline_), held.index);
        });
        held_.clear();
        for (EncodedResult& entry : encoded) {
            if (!take(std::move(entry))) {
                return false;
            }
        }
        return true;
    }

    // Takes the next result in order; false when it ends the batch.
    bool take(EncodedResult entry) {
        if (!entry) {
            failure_ = std::move(entry.error());
            return false;
        }
        encoded_total_ += entry->size();
        if (encoded_total_ > batch_result_cap) {
            failure_ = ApplicationError::invalid_arguments(
                "Batch result exceeds 768 KiB. Reduce rows, channels or queries.");
            return false;
        }
        // The text measured is the text sent: the reply is not encoded a second time.
        results_.push_back(telemetry::json::verbatim_json(std::move(*entry)));
        return true;
    }

    bool fail(ApplicationError error) {
        failure_ = std::move(error);
        return false;
    }

    // The reply once every entry is answered or one ended the batch.
    Outcome reply() && {
        if (!failure_) {
            evaluate_held();
        }
        if (failure_) {
            return std::unexpected(std::move(*failure_));
        }
        const std::size_t count = results_.size();
        Json reply = Json::object();
        reply["results"] = std::move(results_);
        reply["count"] = count;
        reply["status"] = "complete";
        reply["snapshot_semantics"] = "one_coherent_revision_per_outing";
        return reply;
    }

  private:
    struct HeldQuery {
        std::size_t index = 0;
        CheckedQuery query;
    };

    ExecutionTime deadline_;
    std::vector<HeldQuery> held_;
    Json results_ = Json::array();
    std::size_t encoded_total_ = 0;
    std::optional<ApplicationError> failure_;
};

// One entry of the batch: held back when it only reads its source, else
// answered in turn once the held entries before it are. False when the entry
// ended the batch.
bool answer_entry(WorkerTelemetryState& state, std::map<std::uint64_t, Json>& stored,
                  std::size_t index, const Json& query, ExecutionTime deadline,
                  BatchResults& results) {
    const auto kind = read_only_kind(query);
    if (kind && *kind != prepared_raw_kind) {
        auto checked = check_telemetry_query(state, query);
        if (checked && reads_source_only(*checked)) {
            results.hold(index, std::move(*checked));
            return true;
        }
    }
    if (!results.evaluate_held()) {
        return false;
    }
    // The slice is judged again now that the entries before this one have run.
    if (execution_now() >= deadline) {
        return results.fail(slice_exceeded());
    }
    if (!kind) {
        return results.fail(
            ApplicationError::invalid_arguments("This operation is not a read-only batch query."));
    }
    if (*kind == prepared_raw_kind) {
        return results.take(encode_entry(take_prepared_raw(stored, index, query), index));
    }
    // Checked again in turn: the queries before it may have changed its source.
    return results.take(encode_entry(execute_telemetry_query(state, query, deadline), index));
}

}  // namespace

Outcome handle_telemetry_batch(WorkerTelemetryState& state, Json arguments) {
    auto batch = application::read_value<application::Record<records::Batch>>(std::move(arguments));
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

    BatchResults results(deadline);
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (execution_now() >= deadline) {
            if (results.evaluate_held()) {
                results.fail(slice_exceeded());
            }
            break;
        }
        if (!answer_entry(state, stored, index, list[index], deadline, results)) {
            break;
        }
    }
    return std::move(results).reply();
}

}  // namespace kelvanor::worker
