#pragma once

// How the assistant's telemetry operations hand their work to the analysis
// job service: one worker request, the snapshots it reads (one per outing)
// and, for exports, the staging reservation the job then owns. The job
// service implements the submitter; the feature waits only for admission.

#include <filesystem>
#include <memory>
#include <vector>

#include "kelvanor-application/analysis/analysis_job.hpp"
#include "kelvanor-application/assets/remove_on_drop.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/worker_exchange.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

namespace kelvanor::application {

inline constexpr std::size_t analysis_snippet_limit = 524'288;
inline constexpr std::size_t analysis_input_limit = 4;

// A reserved export file: the destination and the temporary file in the same
// folder that the worker writes. Releasing it deletes a file still at the
// staging path (errors of that deletion are ignored).
class ExportStaging {
  public:
    ExportStaging(std::filesystem::path destination, std::filesystem::path temporary)
        : destination_(std::move(destination)), temporary_(std::move(temporary)) {}

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporary() const { return temporary_.path(); }

  private:
    std::filesystem::path destination_;
    RemoveOnDrop temporary_;
};

struct AnalysisSubmission {
    Uuid client;
    // `source` carries the snippet of an evaluation (empty otherwise);
    // `context` the request's arguments.
    WorkerRequest request;
    std::vector<SnapshotHandle> inputs;
    std::shared_ptr<ExportStaging> staging;
    // Downloads: the hook that checks the outcome and records its receipt,
    // and the token whose source retires a job with its authorization.
    CompletionHook completion_hook = {};
    std::optional<JobToken> token = std::nullopt;
};

class AnalysisSubmitter {
  public:
    virtual ~AnalysisSubmitter() = default;
    // The admitted job's id, or the service's refusal (a full queue is
    // `busy` "Analysis admission queue is full.", a closed service
    // `worker_failed` "Analysis service closed.").
    virtual Task<std::expected<Uuid, ApplicationError>> submit(
        AnalysisSubmission submission) const = 0;
};

// The checks made before a submission reaches the service, in this order:
// one to four distinct snapshots, a snippet of at most 512 KiB, a request
// that encodes within 8 MiB.
std::expected<void, ApplicationError> check_analysis_submission(
    const AnalysisSubmission& submission);

// A worker request that reads no outing (a file inspection, the track
// library), as a submission of its own.
AnalysisSubmission isolated_submission(const Uuid& client, WorkerRequest request);

// The answer of an operation handed to the service: the admitted job as
// {id, state "queued", retry_after_ms 250}, or the service's refusal.
Outcome queued_job_answer(const std::expected<Uuid, ApplicationError>& job);

// The checks, then the submitter.
Task<std::expected<Uuid, ApplicationError>> submit_analysis_job(const AnalysisSubmitter& submitter,
                                                                AnalysisSubmission submission);

}  // namespace kelvanor::application
