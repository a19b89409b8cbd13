/*
 * Exposes the analysis service as four operations: waiting for a job, evaluating a script against
 * the published workspace, reading a job's status and cancelling a job. The descriptor gives each
 * an execution class; status is answered synchronously through read_published, while the other
 * three run as coroutines dispatched by name in run_background. Both paths decode the arguments
 * into a typed record first and return a decoding error before the service is touched.
 */
#include "kelvanor-application/analysis/analysis_feature.hpp"

#include "kelvanor-application/records/analysis/analysis_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {

namespace job_records = records::analysis;

namespace {

// Must agree with the "10 seconds" written in the wait_for_job description and in the refusal
// message.
constexpr std::uint64_t longest_wait_ms = 10'000;

// Builds the data a script sees. Both members are present in all cases: without a snapshot the
// revision is 0 and the workspace null, and a missing or null workspace document also gives null.
Json evaluation_context(const PublishedSnapshot* snapshot) {
    Json context = Json::object();
    context["snapshot_revision"] = snapshot ? snapshot->revision : 0;
    // Without a snapshot a value-initialised iterator fills the variable; the condition below
    // tests snapshot first, so that iterator is never compared or dereferenced.
    const auto workspace =
        snapshot ? snapshot->documents.find("workspace") : decltype(snapshot->documents.end()){};
    context["workspace"] = snapshot && workspace != snapshot->documents.end() && workspace->second
                               ? *workspace->second
                               : Json(nullptr);
    return context;
}

// The parameters are taken by value so the coroutine frame owns them across the suspension in
// submit, the snapshot reference included.
Task<Outcome> evaluate_context(AnalysisService service, Json arguments, Uuid client,
                               SnapshotRef snapshot) {
    auto decoded =
        decode_operation_arguments<Record<job_records::EvaluateArguments>>(std::move(arguments));
    if (!decoded) {
        co_return std::unexpected(decoded.error());
    }
    const std::uint64_t revision = snapshot ? snapshot->revision : 0;
    // The revision check is optional. If the caller names revision 5 and the snapshot is at 7, the
    // request is refused rather than evaluated against other data; a caller who names none gets
    // the current one. With no snapshot, any named revision but 0 conflicts.
    if (decoded->snapshot_revision && *decoded->snapshot_revision != revision) {
        co_return std::unexpected(
            ApplicationError::revision_conflict(*decoded->snapshot_revision, revision));
    }
    AnalysisRequest request{.operation = "evaluate",
                            .source = std::move(decoded->source),
                            .context = evaluation_context(snapshot.get())};
    // This waits for admission only, not for the script to finish. The reply below therefore
    // carries the job id, the revision used and a retry delay, and the result is fetched through
    // wait_for_job or job_status.
    auto id = co_await service.submit(client, std::move(request));
    if (!id) {
        co_return std::unexpected(id.error());
    }
    Json queued = Json::object();
    queued["id"] = id->to_string();
    queued["state"] = "queued";
    queued["snapshot_revision"] = revision;
    queued["retry_after_ms"] = ipc_retry_after_ms;
    co_return queued;
}

}  // namespace

// The names registered here must match the strings compared in run_background, or the operation
// ends in its not_found answer.
FeatureDescriptor AnalysisFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "analysis";
    feature.description = "Isolated, bounded Luau analysis and job control";
    feature.version = 2;
    auto wait = register_table_operation(
        "analysis", "wait_for_job",
        "Wait up to 10 seconds for a completed, failed or cancelled job without polling. A "
        "timeout returns the current status without discarding the job. Set include_result=false "
        "for lightweight status only. Does not extend result retention.",
        ExecutionClass::background_job);
    wait.read_only = true;
    auto evaluate = register_table_operation(
        "analysis", "evaluate_context",
        "Evaluate read-only Luau against data.workspace from published metadata. Returns a queued "
        "job; telemetry samples are not part of this context. Limits: 64 MiB, two execution "
        "seconds, 1 MiB result.",
        ExecutionClass::background_job);
    auto status = register_table_operation(
        "analysis", "job_status",
        "Inspect a job. Set include_result=false for lightweight status without copying the "
        "retained result. Results expire after 60 seconds or 16 completed jobs; inspection does "
        "not extend retention.",
        ExecutionClass::published_read);
    auto cancel = register_table_operation(
        "analysis", "cancel_job",
        "Request cancellation of this client's queued or running analysis job.",
        ExecutionClass::background_job);
    feature.operations = {std::move(wait), std::move(evaluate), std::move(status),
                          std::move(cancel)};
    return feature;
}

// The operation name is ignored because job_status is the only operation declared as
// published_read; a second one would need a dispatch here.
Outcome AnalysisFeature::read_published(std::string_view, const Json&, const SnapshotRef&,
                                        Json arguments) const {
    auto decoded =
        decode_operation_arguments<Record<job_records::InspectJobArguments>>(std::move(arguments));
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return service_.inspect(decoded->id, decoded->include_result);
}

Task<Outcome> AnalysisFeature::run_background(std::string operation, Json arguments, Uuid client,
                                              SnapshotRef snapshot) const {
    // The handler is shared and outlives the task: the task keeps its own handle.
    const AnalysisService service = service_;
    if (operation == "cancel_job") {
        auto decoded =
            decode_operation_arguments<Record<job_records::JobArguments>>(std::move(arguments));
        if (!decoded) {
            co_return std::unexpected(decoded.error());
        }
        // The client id is passed along with the job id, unlike in the wait and inspect calls,
        // which take the job id alone.
        co_return service.cancel(client, decoded->id);
    }
    if (operation == "wait_for_job") {
        auto decoded =
            decode_operation_arguments<Record<job_records::WaitJobArguments>>(std::move(arguments));
        if (!decoded) {
            co_return std::unexpected(decoded.error());
        }
        // The bound is inclusive: 10000 is accepted and 10001 is refused. A longer wait is an
        // error rather than being silently shortened.
        if (decoded->timeout_ms > longest_wait_ms) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments, "Job waits are limited to 10 seconds."));
        }
        co_return co_await service.wait_for(
            decoded->id, std::chrono::milliseconds(decoded->timeout_ms), decoded->include_result);
    }
    if (operation == "evaluate_context") {
        co_return co_await evaluate_context(service, std::move(arguments), client,
                                            std::move(snapshot));
    }
    co_return std::unexpected(
        ApplicationError::make(ErrorCode::not_found, "Unknown analysis operation."));
}

}  // namespace kelvanor::application
