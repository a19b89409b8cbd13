#include "kelvanor-application/analysis/job_execution.hpp"

#include <set>

namespace kelvanor::application {
namespace {

using Result = std::expected<void, ApplicationError>;

constexpr std::size_t batch_query_limit = 16;

std::uint64_t whole_ms(std::chrono::nanoseconds duration) {
    return duration.count() <= 0
               ? 0
               : static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

ApplicationError invalid(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

Json retain_message(const JobRequest& request) {
    Json sources = Json::array();
    for (const auto& source : request.sources) {
        sources.push_back(source->id.to_string());
    }
    Json message = Json::object();
    message["kind"] = "retain";
    message["sources"] = std::move(sources);
    return message;
}

Task<Result> reserve_sources(const JobRequest& request, WorkerProcess& worker,
                             const JobHandles& job) {
    auto ack = co_await send_input(job, worker, retain_message(request));
    if (!ack) {
        co_return std::unexpected(std::move(ack.error()));
    }
    const bool nil_boundary = ack->is_object() && ack->value("source", "") == Uuid().to_string() &&
                              ack->value("through", std::uint64_t{1}) == 0;
    if (!nil_boundary) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed, "Invalid worker source reservation acknowledgement."));
    }
    co_return Result{};
}

const SourceSnapshot* captured_source(const JobRequest& request, const Uuid& id) {
    for (const auto& source : request.sources) {
        if (source->id == id) {
            return source.get();
        }
    }
    return nullptr;
}

// Every query of a batch names one of the job's captured sources.
Result check_batch(const JobRequest& request) {
    const auto queries = request.request.context.is_object()
                             ? request.request.context.find("queries")
                             : request.request.context.end();
    if (!request.request.context.is_object() || queries == request.request.context.end() ||
        !queries->is_array()) {
        return std::unexpected(invalid("Missing batch queries."));
    }
    if (queries->empty() || queries->size() > batch_query_limit) {
        return std::unexpected(invalid("Use one to sixteen queries per batch."));
    }
    for (const Json& query : *queries) {
        const auto source = query.is_object() ? query.find("source") : query.end();
        if (!query.is_object() || source == query.end() || !source->is_string()) {
            return std::unexpected(invalid("Missing batch source."));
        }
        auto id = parse_uuid(source->get_ref<const std::string&>());
        if (!id) {
            return std::unexpected(invalid("Missing batch source."));
        }
        if (captured_source(request, *id) == nullptr) {
            return std::unexpected(invalid("Batch source was not captured."));
        }
    }
    return {};
}

Task<Result> transfer_sources(const JobRequest& request, WorkerProcess& worker,
                              const JobHandles& job) {
    for (const auto& source : request.sources) {
        if (auto sent = co_await transfer_recorded_input(job, worker, *source); !sent) {
            co_return std::unexpected(std::move(sent.error()));
        }
    }
    co_return Result{};
}

}  // namespace

Task<ExecutionResult> execute_analysis_job(JobRequest& request, WorkerProcess& worker,
                                           const JobHandles& job, ExecutionTimes& times) {
    const auto started = std::chrono::steady_clock::now();
    if (request.reserve_sources || !request.sources.empty()) {
        if (auto reserved = co_await reserve_sources(request, worker, job); !reserved) {
            co_return std::unexpected(std::move(reserved.error()));
        }
    }
    if (request.request.operation == "telemetry_batch") {
        if (auto checked = check_batch(request); !checked) {
            co_return std::unexpected(std::move(checked.error()));
        }
    }
    if (auto sent = co_await transfer_sources(request, worker, job); !sent) {
        co_return std::unexpected(std::move(sent.error()));
    }
    const std::uint64_t spent = whole_ms(std::chrono::steady_clock::now() - started);
    const std::uint64_t gate = whole_ms(worker.deferred - times.worker_deferred_at_start);
    times.preparation_ms = times.prior_preparation_ms +
                           saturating_sub(saturating_sub(spent, gate), times.extra_execution_ms);
    times.preparation_closed = true;
    auto reply = co_await worker_round_trip(job, worker, request.request);
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    if (job.token.cancel_state()) {
        co_return std::unexpected(job_cancelled_error());
    }
    co_return std::move(*reply);
}

}  // namespace kelvanor::application
