#pragma once

#include <chrono>
#include <cstdint>

#include "kelvanor-application/analysis/worker_process.hpp"

// Runs one admitted job against the worker a session holds: reserves the
// job's sources, streams in the records the worker lacks, checks a batch's
// queries, then sends the job's own request.
namespace kelvanor::application {

// Cells shared with the session for its time accounting.
struct ExecutionTimes {
    std::uint64_t extra_execution_ms = 0;
    std::uint64_t preparation_ms = 0;
    bool preparation_closed = false;
    std::uint64_t prior_preparation_ms = 0;                // the preparation step's P
    std::chrono::nanoseconds worker_deferred_at_start{0};  // Dw0
};

// A reply to the final request keeps the worker; an error is a failure after
// which the worker must be replaced (its inputs may be incomplete).
using ExecutionResult = std::expected<AnalysisResult, ApplicationError>;

Task<ExecutionResult> execute_analysis_job(JobRequest& request, WorkerProcess& worker,
                                           const JobHandles& job, ExecutionTimes& times);

// Sends one `__input` message; an error reply is a failure.
Task<std::expected<Json, ApplicationError>> send_input(const JobHandles& job, WorkerProcess& worker,
                                                       Json message);

// Brings the worker's copy of the source up to the snapshot's boundary: begin,
// then every record after the one the worker acknowledges, in fragments. Gives the number of
// records sent (none when the worker already held them all).
Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source);

}  // namespace kelvanor::application
