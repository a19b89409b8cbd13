/*
 * Runs one analysis job on the worker, from reserving its sources to the final reply. Where it
 * can, it has a query answered from a recording's header or raw pages: a single-source query is
 * then rewritten into a recorded operation, while a batch query has its answer stored at the
 * worker and its kind replaced by a marker. Sources still marked in `needs` get their inputs sent,
 * and only then does the request itself go out. The request is changed in place along the way, so
 * later steps depend on what earlier ones wrote.
 */
#include "kelvanor-application/analysis/job_execution.hpp"

#include "kelvanor-application/analysis/analysis_inputs.hpp"
#include "source_inputs.hpp"

namespace kelvanor::application {
namespace {

using Result = std::expected<void, ApplicationError>;

// The error text in check_batch spells this number out, so the two change together.
constexpr std::size_t batch_query_limit = 16;
// prepare_batch writes this as the kind of a query whose answer is stored, and queries_of leaves
// such queries out.
constexpr std::string_view prepared_raw = "__prepared_raw";

// Rounds down, so 1,999,999 ns gives 1. Zero and negative durations give 0, which keeps a negative
// count out of the unsigned cast.
std::uint64_t whole_ms(std::chrono::nanoseconds duration) {
    return duration.count() <= 0
               ? 0
               : static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Stops at zero where plain unsigned subtraction would wrap: 3 less 5 gives 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::string query_kind(const Json& query) {
    // For a value that is no object, end() only fills the variable; the tests below repeat
    // is_object first, so it is not dereferenced. A missing or non-text kind gives an empty
    // string, which matches none of the kinds compared in this code.
    const auto kind = query.is_object() ? query.find("query") : query.end();
    return query.is_object() && kind != query.end() && kind->is_string() ? kind->get<std::string>()
                                                                         : std::string();
}

// "export" is left out on purpose of the shared list: take_recorded_road admits it separately, and
// a batch, which asks only this function, does not try a raw page for it.
bool is_raw_kind(const Json& query) {
    const std::string kind = query_kind(query);
    return kind == "raw" || kind == "plot" || kind == "events" || kind == "aggregate";
}

// A query with either kind of script gets no raw page.
bool uses_scripts(const Json& query) {
    return query_declares_math(query) || aggregations_use_channel_inputs(query);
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
    // A reservation concerns no single source, so its acknowledgement must carry the default Uuid
    // and a boundary of 0.
    if (ack->source != Uuid() || ack->through != 0) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::worker_failed, "Invalid worker source reservation acknowledgement."));
    }
    co_return Result{};
}

// The pointer belongs to `request.sources` and is valid only while that list keeps the snapshot.
// If an id occurs twice, the first entry is returned.
const SourceSnapshot* captured_source(const JobRequest& request, const Uuid& id) {
    for (const auto& source : request.sources) {
        if (source->id == id) {
            return source.get();
        }
    }
    return nullptr;
}

Json recorded_context(const SourceSnapshot& source, Json query) {
    Json context = Json::object();
    context["header"] = source.header;
    context["query"] = std::move(query);
    return context;
}

// Whether a query of one completed source is answered from its header (an
// inspection) or from the raw page sent for it; either sends no records.
Task<std::expected<bool, ApplicationError>> answered_without_records(const SourceSnapshot& source,
                                                                     const Json& query,
                                                                     bool may_use_raw_page,
                                                                     WorkerProcess& worker,
                                                                     const JobHandles& job) {
    // The header test comes first because it needs no exchange with the worker, and it holds even
    // where a raw page is not allowed.
    if (source.completed && is_inspect_or_catalog_laps_query(query)) {
        co_return true;
    }
    if (!may_use_raw_page || uses_scripts(query)) {
        co_return false;
    }
    co_return co_await transfer_raw_pages(job, worker, source, query);
}

// A single-source telemetry query answered from the recording becomes one of
// the recorded operations, its context the source's header and the query.
Task<std::expected<bool, ApplicationError>> take_recorded_road(JobRequest& request,
                                                               WorkerProcess& worker,
                                                               const JobHandles& job) {
    AnalysisRequest& job_request = request.request;
    // With no source or several, the request stays as it is and the caller sends the records.
    if (request.sources.size() != 1) {
        co_return false;
    }
    const SourceSnapshot& source = *request.sources.front();
    const bool evaluate = job_request.operation == "telemetry_evaluate";
    const bool export_query = !evaluate && query_kind(job_request.context) == "export";
    // Worked out now because the context is moved away before the request is finished.
    const bool inspect = source.completed && is_inspect_or_catalog_laps_query(job_request.context);
    auto recorded = co_await answered_without_records(
        source, job_request.context, export_query || is_raw_kind(job_request.context), worker, job);
    // Covers both an error and a plain "no"; the request has not been touched yet in either case.
    if (!recorded || !*recorded) {
        co_return recorded;
    }
    // The order settles overlaps: an evaluation whose query is also an inspection becomes
    // "__recorded_evaluate".
    job_request.operation = export_query ? "__recorded_export"
                            : evaluate   ? "__recorded_evaluate"
                            : inspect    ? "__recorded_inspect"
                                         : "__recorded_raw";
    job_request.context = recorded_context(source, std::move(job_request.context));
    co_return true;
}

// A batch holds one to sixteen queries.
Result check_batch(const JobRequest& request) {
    const Json& context = request.request.context;
    // The lookup uses find, so a missing list is reported and not created.
    const auto queries = context.is_object() ? context.find("queries") : context.end();
    if (!context.is_object() || queries == context.end() || !queries->is_array()) {
        return std::unexpected(ApplicationError::invalid_arguments("Missing batch queries."));
    }
    // 0 and 17 queries are refused, 1 and 16 pass.
    if (queries->empty() || queries->size() > batch_query_limit) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Use one to sixteen queries per batch."));
    }
    return {};
}

// The captured source a query of the batch names.
std::expected<const SourceSnapshot*, ApplicationError> batch_source(const JobRequest& request,
                                                                    const Json& query) {
    const auto source = query.is_object() ? query.find("source") : query.end();
    if (!query.is_object() || source == query.end() || !source->is_string()) {
        return std::unexpected(ApplicationError::invalid_arguments("Missing batch source."));
    }
    auto id = parse_uuid(source->get_ref<const std::string&>());
    if (!id) {
        return std::unexpected(ApplicationError::invalid_arguments("Missing batch source."));
    }
    // A well-formed id is not enough: the job must already hold a snapshot of that source.
    const SourceSnapshot* captured = captured_source(request, *id);
    if (captured == nullptr) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Batch source was not captured."));
    }
    return captured;
}

// The worker answers the query at `index` now and keeps the answer for the batch.
Task<Result> store_batch_answer(const SourceSnapshot& source, std::size_t index, const Json& query,
                                WorkerProcess& worker, const JobHandles& job,
                                ExecutionTimes& times) {
    Json context = Json::object();
    // The position in the batch goes along with the query, so each stored answer is tied to its
    // own place.
    context["index"] = index;
    context["request"] = recorded_context(source, query);
    AnalysisRequest store{
        .operation = "__store_recorded_raw", .source = "", .context = std::move(context)};
    auto reply = co_await worker_round_trip(job, worker, std::move(store));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    // Counted before the error test, so a query that failed at the worker still has its time kept
    // out of the preparation figure.
    times.extra_execution_ms += reply->execution_ms;
    if (reply->error) {
        co_return std::unexpected(std::move(*reply->error));
    }
    co_return Result{};
}

// Answers what it can of a batch from its sources' recordings, query by query,
// each query's source checked just before its own exchange; the sources whose
// records the remaining queries still need are marked in `needs`.
Task<Result> prepare_batch(JobRequest& request, std::vector<bool>& needs, WorkerProcess& worker,
                           const JobHandles& job, ExecutionTimes& times) {
    // Must come first: the `[]` access below relies on the context being an object with a
    // "queries" array.
    if (auto checked = check_batch(request); !checked) {
        co_return checked;
    }
    needs.assign(request.sources.size(), false);
    Json& queries = request.request.context["queries"];
    for (std::size_t index = 0; index < queries.size(); ++index) {
        Json& query = queries[index];
        const auto named = batch_source(request, query);
        if (!named) {
            co_return std::unexpected(named.error());
        }
        const SourceSnapshot& source = **named;
        auto recorded =
            co_await answered_without_records(source, query, is_raw_kind(query), worker, job);
        if (!recorded) {
            co_return std::unexpected(std::move(recorded.error()));
        }
        if (!*recorded) {
            // Compared by address, which works because batch_source returns a pointer into this
            // same list. Earlier marks are kept: with sources A, B and C, where only a query on C
            // needs records, `needs` ends as false, false, true.
            for (std::size_t i = 0; i < request.sources.size(); ++i) {
                needs[i] = needs[i] || request.sources[i].get() == &source;
            }
            continue;
        }
        // The answer is stored before the next query is looked at, so the pages just sent are used
        // before others follow.
        if (auto stored = co_await store_batch_answer(source, index, query, worker, job, times);
            !stored) {
            co_return stored;
        }
        // Marked only once the answer is stored. Since `query` is a reference, the marker lands in
        // the request that goes to the worker at the end.
        query["query"] = prepared_raw;
    }
    co_return Result{};
}

// The queries of the job that read this source.
std::vector<Json> queries_of(const JobRequest& request, const SourceSnapshot& source) {
    const AnalysisRequest& job = request.request;
    // These operations hold one query, which applies to every source of the job; operations other
    // than these and the batch give an empty list.
    if (job.operation == "telemetry" || job.operation == "telemetry_evaluate") {
        return {job.context};
    }
    std::vector<Json> queries;
    if (job.operation == "telemetry_batch") {
        const std::string id = source.id.to_string();
        // The batch passed its checks: every query is an object naming a source.
        for (const Json& query : job.context.at("queries")) {
            if (query.at("source") == id && query_kind(query) != prepared_raw) {
                queries.push_back(query);
            }
        }
    }
    return queries;
}

}  // namespace

Task<ExecutionResult> execute_analysis_job(JobRequest& request, WorkerProcess& worker,
                                           const JobHandles& job, ExecutionTimes& times) {
    // The clock starts before the reservation, so reserving and sending both count as preparation.
    const auto started = std::chrono::steady_clock::now();
    // A set `reserve_sources` sends the message even when the list of sources is empty.
    if (request.reserve_sources || !request.sources.empty()) {
        if (auto reserved = co_await reserve_sources(request, worker, job); !reserved) {
            co_return std::unexpected(std::move(reserved.error()));
        }
    }
    // Every source starts as needed, so an operation with no shortcut below has all its inputs
    // sent.
    std::vector<bool> needs(request.sources.size(), true);
    // This is a reference, and take_recorded_road may rewrite the name behind it; it is not read
    // again after the branches.
    const std::string& operation = request.request.operation;
    if (operation == "telemetry" || operation == "telemetry_evaluate") {
        auto recorded = co_await take_recorded_road(request, worker, job);
        if (!recorded) {
            co_return std::unexpected(std::move(recorded.error()));
        }
        if (*recorded) {
            needs.assign(request.sources.size(), false);
        }
    } else if (operation == "telemetry_batch") {
        if (auto prepared = co_await prepare_batch(request, needs, worker, job, times); !prepared) {
            co_return std::unexpected(std::move(prepared.error()));
        }
    }
    for (std::size_t i = 0; i < request.sources.size(); ++i) {
        if (!needs[i]) {
            continue;
        }
        const SourceSnapshot& source = *request.sources[i];
        // queries_of has to run after prepare_batch, or queries already answered would be counted
        // among those still needing this source.
        auto sent = co_await send_source_inputs(request, source, queries_of(request, source),
                                                worker, job, times);
        if (!sent) {
            co_return std::unexpected(std::move(sent.error()));
        }
    }
    // Time the worker spent deferred and time spent executing extra queries are both taken off.
    // With 900 ms spent, 200 deferred, 150 extra and 50 from before, the result is 50 + (900 - 200
    // - 150) = 600.
    const std::uint64_t spent = whole_ms(std::chrono::steady_clock::now() - started);
    const std::uint64_t gate = whole_ms(worker.deferred - times.worker_deferred_at_start);
    times.preparation_ms = times.prior_preparation_ms +
                           saturating_sub(saturating_sub(spent, gate), times.extra_execution_ms);
    // Closed before the final exchange, whose duration is no part of preparation.
    times.preparation_closed = true;
    auto reply = co_await worker_round_trip(job, worker, request.request);
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    // A job cancelled while the worker was answering ends as cancelled, and the finished reply is
    // dropped.
    if (job.token.cancel_state()) {
        co_return std::unexpected(job_cancelled_error());
    }
    // An error inside the reply is passed on with it, unlike in store_batch_answer, where it
    // becomes a failure.
    co_return std::move(*reply);
}

}  // namespace kelvanor::application
