#pragma once

#include <chrono>
#include <cstdint>

#include "kelvanor-application/analysis/worker_process.hpp"
#include "kelvanor-application/records/analysis/analysis_records.hpp"

// Runs one admitted job against the worker a session holds: reserves the
// job's sources, answers single-source queries from a completed recording's
// header or raw pages where it can, streams in the records (or only the
// channels) the worker lacks, then sends the job's own request.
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

using InputAck = records::analysis::InputAck;

// Sends one `__input` message; an error reply is a failure, a reply that does
// not read as an acknowledgement is worker_failed with the reader's text.
Task<std::expected<InputAck, ApplicationError>> send_input(const JobHandles& job,
                                                           WorkerProcess& worker, Json message);

// Brings the worker's copy of the source up to the snapshot's boundary: begin,
// then every record after the one the worker acknowledges, in fragments: a
// completed source's records (or its projection's), or a live source's
// archived inputs. Gives the number of records sent (none when the worker
// already held them all).
Task<std::expected<std::uint64_t, ApplicationError>> transfer_recorded_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source);

// The completed road of the transfer above, from the worker's boundary
// `held`: the recording (or its projection) is opened only once the job's
// turn has come.
Task<std::expected<std::uint64_t, ApplicationError>> transfer_completed_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source, std::uint64_t held);

// The live road of the transfer above, from the worker's boundary `held` and
// the native revision its "begin" acknowledged.
Task<std::expected<std::uint64_t, ApplicationError>> transfer_archived_input(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source, std::uint64_t held,
    std::optional<std::uint64_t> held_revision);

// Sends the raw page a completed source answers `query` with; false, with no
// exchange, for a live source or a query no raw page answers.
Task<std::expected<bool, ApplicationError>> transfer_raw_pages(const JobHandles& job,
                                                               WorkerProcess& worker,
                                                               const SourceSnapshot& source,
                                                               const Json& query);

}  // namespace kelvanor::application
