// Up to sixteen read-only queries over up to four outings as one analysis job.
// Every outing is analysed on exactly one snapshot, captured once (or given
// explicitly once) and shared by all of its queries, so all results of one
// outing describe one coherent revision.

#include <map>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/telemetry_sources/capture_context.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "math_channels.hpp"
#include "query_scripts.hpp"

namespace kelvanor::application {
namespace {

namespace rt = records::telemetry;

constexpr std::size_t batch_query_limit = 16;
constexpr std::size_t batch_outing_limit = 4;
constexpr const char* batch_limits = "Use one to sixteen queries across at most four outings.";
constexpr const char* mixed_snapshots =
    "Queries for the same outing must use the same snapshot. Put an explicit snapshot on its "
    "first query or reuse the same ID throughout.";

// The snapshot shared by an outing's queries, with the reuse age from its capture, so that the
// queries and the reply report the same age.
struct BatchOuting {
    SnapshotHandle snapshot;
    std::uint64_t reuse_age_ms = 0;
};

// A worker query paired with its outing, so that the shared snapshot can be looked up again after
// the loop over the batch.
struct BatchEntry {
    Json query;
    Uuid source;
};

// Counts distinct outings apart from queries: sixteen queries over four sources pass, while five
// queries over five sources are refused. Runs before any capture, so a refused batch causes none.
std::expected<void, ApplicationError> check_batch_size(const rt::BatchArguments& batch) {
    std::set<Uuid> sources;
    for (const auto& query : batch.queries) {
        sources.insert(query.source);
    }
    if (batch.queries.empty() || batch.queries.size() > batch_query_limit ||
        sources.size() > batch_outing_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, batch_limits));
    }
    return {};
}

// The outing's shared snapshot: the one met first, or a new capture.
std::expected<SnapshotHandle, ApplicationError> outing_snapshot(
    TelemetryJobContext& context, std::map<Uuid, BatchOuting>& outings,
    const rt::SelectionAnalysis& query) {
    // A later query for a known outing may omit the snapshot ID or repeat it, but a different ID
    // is a conflict. If the first query led to snapshot s1, a second one naming s2 fails, while
    // one naming s1 or nothing gets s1.
    if (auto known = outings.find(query.source); known != outings.end()) {
        if (query.snapshot && *query.snapshot != known->second.snapshot->snapshot_id) {
            return std::unexpected(ApplicationError::make(ErrorCode::conflict, mixed_snapshots));
        }
        return known->second.snapshot;
    }
    auto captured = context.sources->capture_snapshot_gated(query.source, query.snapshot);
    if (!captured) {
        return std::unexpected(captured.error());
    }
    outings.emplace(query.source, BatchOuting{captured->snapshot, captured->reuse_age_ms});
    return captured->snapshot;
}

}  // namespace

Task<Outcome> run_batch_job(TelemetryJobContext& context, Json arguments) {
    auto batch = decode_operation_arguments<Record<rt::BatchArguments>>(std::move(arguments));
    if (!batch) {
        co_return std::unexpected(std::move(batch.error()));
    }
    if (auto size = check_batch_size(*batch); !size) {
        co_return std::unexpected(size.error());
    }
    std::map<Uuid, BatchOuting> outings;
    std::vector<BatchEntry> entries;
    for (const auto& query : batch->queries) {
        auto worker_query = co_await selection_worker_query(context, query.selection);
        if (!worker_query) {
            co_return std::unexpected(worker_query.error());
        }
        // Access is checked before the first capture for an outing. This test must come before
        // outing_snapshot, which adds the entry that makes later queries of the same outing skip
        // the check.
        if (!outings.contains(query.source)) {
            if (auto gate = context.sources->check_assistant_access(); !gate) {
                co_return std::unexpected(gate.error());
            }
        }
        if (auto shared = outing_snapshot(context, outings, query); !shared) {
            co_return std::unexpected(shared.error());
        }
        entries.push_back(BatchEntry{std::move(*worker_query), query.source});
    }
    std::vector<MathQuery> math_queries;
    // MathQuery holds a pointer into entries, so this loop can start only once entries has stopped
    // growing; a later push_back could move the elements and leave the pointers dangling.
    for (BatchEntry& entry : entries) {
        math_queries.push_back(MathQuery{&entry.query, outings.at(entry.source).snapshot});
    }
    // Written back from the decoded batch, since the original arguments were moved into the
    // decoder.
    const Json definitions = write_value<Record<rt::BatchArguments>>(*batch)["math"];
    if (auto math = co_await resolve_math_channels(context, definitions, math_queries); !math) {
        co_return std::unexpected(math.error());
    }
    Json queries = Json::array();
    // Runs after the math channels are resolved, because each query is moved out here and the
    // pointers in math_queries then refer to moved-from values.
    for (BatchEntry& entry : entries) {
        const BatchOuting& outing = outings.at(entry.source);
        apply_script_settings(entry.query, context.script_settings);
        describe_snapshot_into_request(*outing.snapshot, outing.reuse_age_ms, entry.query);
        queries.push_back(std::move(entry.query));
    }
    Json snapshots = Json::array();
    std::vector<SnapshotHandle> inputs;
    // Walking the map gives one input per outing, in order of source ID, which is what
    // check_analysis_submission demands. Seven queries over two outings give two inputs and two
    // snapshot entries in the reply.
    for (const auto& [source, outing] : outings) {
        snapshots.push_back(capture_context(*outing.snapshot, outing.reuse_age_ms));
        inputs.push_back(outing.snapshot);
    }
    AnalysisSubmission submission{
        .client = context.client,
        .request = WorkerRequest{"telemetry_batch", "", Json{{"queries", std::move(queries)}}},
        .inputs = std::move(inputs),
        .staging = nullptr,
    };
    auto admitted = co_await submit_analysis_job(*context.submitter, std::move(submission));
    if (!admitted) {
        co_return std::unexpected(admitted.error());
    }
    Json result = Json::object();
    result["id"] = admitted->to_string();
    result["state"] = "queued";
    // Taken from the decoded batch, because the JSON array of queries has already been moved into
    // the request.
    result["query_count"] = batch->queries.size();
    result["snapshots"] = std::move(snapshots);
    result["snapshot_semantics"] = "one_coherent_revision_per_outing";
    co_return result;
}

}  // namespace kelvanor::application
