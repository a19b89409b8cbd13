/*
 * Checks a submission's inputs, script size and encoded size before handing it to a submitter, and
 * shapes the reply for a queued job. submit_analysis_job runs the checks first, so a refused
 * submission never reaches the submitter. isolated_submission builds a submission without inputs,
 * which those checks would refuse.
 */
#include "kelvanor-application/features/analysis_submission.hpp"

#include <set>
#include <system_error>

#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* inputs_refused =
    "A batch supports one coherent snapshot for each of up to four outings.";
constexpr const char* snippet_too_large = "Narrow the script below 512 KiB.";

bool distinct_outings(const std::vector<SnapshotHandle>& inputs) {
    std::set<Uuid> sources;
    for (const SnapshotHandle& input : inputs) {
        // insert reports false for a source already in the set, so two snapshots of one outing are
        // refused. The null test comes first because the boundary is read through the handle.
        if (!input || !sources.insert(input->boundary->source_id).second) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<void, ApplicationError> check_analysis_submission(
    const AnalysisSubmission& submission) {
    const auto& inputs = submission.inputs;
    if (inputs.empty() || inputs.size() > analysis_input_limit || !distinct_outings(inputs)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, inputs_refused));
    }
    if (submission.request.source.size() > analysis_snippet_limit) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, snippet_too_large));
    }
    // Encodes the whole request as a trial, because its other fields add to the script's size. The
    // encoded text is dropped and only a failure is used.
    if (auto encoded =
            encode_result_within_limit(to_json(submission.request), worker_request_limit);
        !encoded) {
        return std::unexpected(encoded.error());
    }
    return {};
}

AnalysisSubmission isolated_submission(const Uuid& client, WorkerRequest request) {
    return AnalysisSubmission{
        .client = client, .request = std::move(request), .inputs = {}, .staging = nullptr};
}

Outcome queued_job_answer(const std::expected<Uuid, ApplicationError>& job) {
    if (!job) {
        return std::unexpected(job.error());
    }
    Json handle = Json::object();
    handle["id"] = job->to_string();
    handle["state"] = "queued";
    handle["retry_after_ms"] = ipc_retry_after_ms;
    return handle;
}

Task<std::expected<Uuid, ApplicationError>> submit_analysis_job(const AnalysisSubmitter& submitter,
                                                                AnalysisSubmission submission) {
    if (auto checked = check_analysis_submission(submission); !checked) {
        co_return std::unexpected(checked.error());
    }
    co_return co_await submitter.submit(std::move(submission));
}

}  // namespace kelvanor::application
