#pragma once

#include <filesystem>
#include <optional>

#include "kelvanor-application/analysis/job_execution.hpp"

// One job's session: the assistant gate, the optional preparation step, a
// worker started when none is held (or when the held one may have ended
// itself), job execution, and the time accounting of the outcome.
namespace kelvanor::application {

struct SessionInput {
    std::optional<WorkerProcess> worker;
    std::filesystem::path worker_program;
    JobRequest request;
    JobHandles job;
};

struct SessionOutcome {
    AnalysisResult result;
    std::optional<WorkerProcess> worker;  // the worker to keep, if any
};

inline constexpr std::chrono::seconds preparation_deadline{15};

Task<SessionOutcome> run_worker_session(SessionInput input);

}  // namespace kelvanor::application
