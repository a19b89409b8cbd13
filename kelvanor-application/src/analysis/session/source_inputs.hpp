#pragma once

// What a job sends the worker of one captured source before its request:
// only the channels its queries read (with the channels the preview modules
// depend on) as the completed recording's projection, or, when the queries
// cannot be narrowed, the whole recorded input.

#include <vector>

#include "kelvanor-application/analysis/job_execution.hpp"

namespace kelvanor::application {

inline constexpr std::size_t preview_dependency_limit = 512;

// `queries`: the queries of the job that read this source.
Task<std::expected<void, ApplicationError>> send_source_inputs(
    const JobRequest& request, const SourceSnapshot& source, const std::vector<Json>& queries,
    WorkerProcess& worker, const JobHandles& job, ExecutionTimes& times);

// The projection's descriptor checked against the captured source and given
// the members a worker reads of the original: its publication generation,
// its download and its full channel catalog.
std::expected<Json, ApplicationError> projected_descriptor(const SourceSnapshot& captured,
                                                           Json projected);

}  // namespace kelvanor::application
