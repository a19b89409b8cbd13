#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "kelvanor-application/analysis/analysis_job.hpp"
#include "kelvanor-application/jobs/job_scheduler.hpp"

// The analysis job service: every piece of work handed to the analysis worker
// goes through it. Jobs are queued per client (the nil client is the desktop
// program itself), served round-robin one at a time in one contained worker
// process that is started, reused and retired, and kept for 60 seconds (at
// most 16) after they finish. The handle is cheap to copy; readers never wait
// for the service task, they read the tables it republishes after every change.
namespace kelvanor::application {

struct AnalysisServiceState;

// One row of the job table.
struct JobEntry {
    JobStatus status;
    std::shared_ptr<const AnalysisResult> result;
    bool gated = false;  // result over 32 KiB: handed out only while access is allowed
};

struct PendingJob {
    Uuid client;
    JobToken token;
};

inline constexpr std::size_t admission_queue_capacity = 32;
inline constexpr std::size_t retained_jobs_limit = 16;
inline constexpr std::chrono::seconds job_retention{60};
inline constexpr std::size_t gated_result_bytes = 32'768;

class AnalysisService {
  public:
    // Starts the service task on `executor` (a single-threaded, long-lived
    // runtime: the worker dies with the thread that spawned it). `worker_program`
    // is the analysis worker's executable.
    static AnalysisService start(asio::any_io_executor executor,
                                 std::filesystem::path worker_program,
                                 std::shared_ptr<Responsiveness> tracker);

    // A request with no sources, preparation, hook or attachment and a fresh token.
    Task<std::expected<Uuid, ApplicationError>> submit(Uuid client, AnalysisRequest request) const;
    // One to four sources with different identities, else invalid_arguments.
    std::expected<JobRequest, ApplicationError> prepare_batch(
        AnalysisRequest request, std::vector<std::shared_ptr<const SourceSnapshot>> sources,
        std::shared_ptr<void> attachment, JobToken token) const;
    Task<std::expected<Uuid, ApplicationError>> submit_batch(
        Uuid client, AnalysisRequest request,
        std::vector<std::shared_ptr<const SourceSnapshot>> sources,
        std::shared_ptr<void> attachment = {}, JobToken token = {}) const;
    // The admission every submission ends in: size checks, then the queue.
    Task<std::expected<Uuid, ApplicationError>> admit(JobRequest request, Uuid client) const;

    // Admits and waits for the result; abandoning the wait cancels the job.
    Task<std::expected<std::shared_ptr<const AnalysisResult>, ApplicationError>> run(
        JobRequest request, Uuid client) const;
    // `run` for work done on behalf of an assistant client: the nil client and a token already
    // cancelled are refused before anything is admitted.
    Task<std::expected<std::shared_ptr<const AnalysisResult>, ApplicationError>> run_for_client(
        Uuid client, JobToken token, JobRequest request) const;

    // The job view: {status, result}, or with include_result false the status
    // and whether a result exists.
    Outcome inspect(const Uuid& job, bool include_result) const;
    Outcome cancel(const Uuid& client, const Uuid& job) const;
    // Waits up to `timeout` (at most 10 s) for the job to finish.
    Task<Outcome> wait_for(Uuid job, std::chrono::milliseconds timeout, bool include_result) const;

    // A fresh hold on the headroom counters for a job built by hand.
    std::shared_ptr<AnalysisJobHold> hold() const;
    // The published table of jobs, which the jobs benchmark reads each finished job's queue
    // time from.
    std::shared_ptr<const std::map<Uuid, JobEntry>> jobs() const;

    // True while the job is queued, deferred or running in the published table.
    bool job_is_pending(const Uuid& job) const;

  private:
    explicit AnalysisService(std::shared_ptr<AnalysisServiceState> state);
    std::shared_ptr<AnalysisServiceState> state_;
};

}  // namespace kelvanor::application
