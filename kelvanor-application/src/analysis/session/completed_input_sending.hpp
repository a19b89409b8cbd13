#pragma once

// The loops of the completed and raw roads that take a completed recording's
// records or pages one at a time. Each record or page is taken only once the
// job's turn has come, so a job that was cancelled, or whose assistant access
// went off, reads nothing more of its input.

#include <cstdint>

#include "kelvanor-application/analysis/job_execution.hpp"
#include "kelvanor-application/telemetry_sources/recorded_source_query.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::application {

// The records of `snapshot` after the worker's boundary `held` up to the
// source's boundary, then the check that the recording holds no more; gives
// the number sent.
Task<std::expected<std::uint64_t, ApplicationError>> send_completed_records(
    const JobHandles& job, WorkerProcess& worker, const SourceSnapshot& source,
    telemetry::RecordedSnapshot& snapshot, std::uint64_t held);

// Every page of `cursor`, numbered from 1, each acknowledged before the next
// is taken.
Task<std::expected<void, ApplicationError>> send_raw_pages(const JobHandles& job,
                                                           WorkerProcess& worker,
                                                           const SourceSnapshot& source,
                                                           RecordedPageJob& cursor);

}  // namespace kelvanor::application
