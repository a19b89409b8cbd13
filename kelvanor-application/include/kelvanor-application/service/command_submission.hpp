#pragma once

// The hand-off of an assistant command to its command task: the command is
// registered as a command job, its task started on the service's executor, and
// the request waits two seconds for the result. A command still running then
// is answered with a job reply {job, state, target, queued_ahead, wait_tool,
// status_tool, retry_after_ms 500} that the client follows with the command
// tools. A request abandoned within the two seconds cancels a command that has
// not yet been claimed for its commit.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/service/mutation_pipeline.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds command_answer_window{2};
inline constexpr std::uint64_t command_job_retry_after_ms = 500;

// The command job registry's refusal, cancelled "The command service closed."
// when the task ended without a result, or the command's own result.
Task<Outcome> submit_command(ApplicationServiceContext& service, const Uuid& client,
                             std::string feature, std::string operation, std::optional<Uuid> target,
                             AssistantCommand command);

}  // namespace kelvanor::application
