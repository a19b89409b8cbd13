#pragma once

#include <chrono>
#include <cstdint>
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

// The job's deferred milliseconds: the session gate's wait plus what the
// worker's deferred time grew by during execution (a shrink counts as none),
// summed before the one conversion so that two fractions of a millisecond
// are not dropped apart; the largest u64 when the sum overflows.
std::uint64_t session_deferred_ms(std::chrono::nanoseconds gate,
                                  std::chrono::nanoseconds worker_growth);

}  // namespace kelvanor::application
