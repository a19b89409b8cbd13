#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-application/command_jobs/outcome_cell.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// 0 open (cancellable), 1 committing, 2 cancellation requested.
using CommitGate = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t gate_open = 0;
inline constexpr std::uint8_t gate_committing = 1;
inline constexpr std::uint8_t gate_cancel_requested = 2;

bool is_cancel_requested(const CommitGate& gate);
// Moves the gate from open to committing; false when it was not open.
bool try_begin_commit(CommitGate& gate);

struct CommandJobTiming {
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> queue_us{0};
    std::atomic<std::uint64_t> preparation_steps{0};
    std::atomic<std::uint64_t> preparation_us{0};
    std::atomic<std::uint64_t> commit_us{0};
    std::atomic<bool> started{false};
    std::atomic<bool> waiting_for_dialog{false};
};

// One workspace command registered before its preparation starts.
struct CommandJob {
    std::string feature;
    std::string operation;
    std::shared_ptr<CommitGate> commit_gate;
    std::shared_ptr<CommandJobTiming> timing;
    std::shared_ptr<OutcomeCell> outcome;
    Uuid id;
    Uuid client;
    std::atomic<std::uint64_t> completed_after_us{0};
    std::optional<Uuid> target;
};

using CommandJobRef = std::shared_ptr<CommandJob>;

// Every state a command job's status reports: while it waits or runs, then
// its end.
inline constexpr std::array<std::string_view, 8> command_job_states = {"queued",
                                                                       "running",
                                                                       "deferred_for_interaction",
                                                                       "waiting_for_dialog",
                                                                       "cancelling",
                                                                       "completed",
                                                                       "cancelled",
                                                                       "failed"};

inline constexpr std::size_t pending_jobs_limit = 32;
inline constexpr std::size_t pending_jobs_per_client_limit = 16;
inline constexpr std::chrono::seconds completed_job_retention{60};
inline constexpr std::size_t completed_jobs_kept = 15;
inline constexpr std::uint64_t longest_job_wait_ms = 10'000;
inline constexpr std::uint64_t job_status_retry_after_ms = 500;

// All command jobs by id, behind one mutex that is never held while waiting.
class CommandJobRegistry {
  public:
    std::expected<CommandJobRef, ApplicationError> submit(const Uuid& client,
                                                          std::string_view feature,
                                                          std::string_view operation,
                                                          std::optional<Uuid> target,
                                                          std::shared_ptr<CommitGate> gate);
    std::expected<CommandJobRef, ApplicationError> find(const Uuid& id);
    std::expected<Json, ApplicationError> cancel(const Uuid& id, const Uuid& client);
    // Other pending jobs created no later than this one (only while it is queued).
    std::uint64_t queued_ahead(const CommandJob& job);

  private:
    void expire_locked(std::chrono::steady_clock::time_point now);
    std::mutex mutex_;
    std::map<Uuid, CommandJobRef> jobs_;
};

std::expected<CommandJobRef, ApplicationError> submit_command_job(
    CommandJobRegistry& registry, const Uuid& client, std::string_view feature,
    std::string_view operation, std::optional<Uuid> target, std::shared_ptr<CommitGate> gate);
void complete_command_job(CommandJob& job, Outcome outcome);
std::expected<CommandJobRef, ApplicationError> find_command_job(CommandJobRegistry& registry,
                                                                const Uuid& id);
std::expected<Json, ApplicationError> cancel_command_job(CommandJobRegistry& registry,
                                                         const Uuid& id, const Uuid& client);
Json command_job_status(CommandJobRegistry& registry, CommandJob& job,
                        const Responsiveness& tracker);
void mark_command_started(CommandJobTiming& timing);
void set_waiting_for_dialog(CommandJobTiming& timing, bool waiting);
void record_command_ui_step(CommandJobTiming& timing, std::chrono::nanoseconds duration,
                            bool preparation_step);

// The pipeline's handle to finish a job. Dropping it unfinished fails the job
// with internal "The command failed unexpectedly.".
class CommandCompletion {
  public:
    explicit CommandCompletion(CommandJobRef job) : job_(std::move(job)) {}
    CommandCompletion(CommandCompletion&&) = default;
    CommandCompletion& operator=(CommandCompletion&&) = delete;
    ~CommandCompletion();

    void complete(Outcome outcome);
    const CommandJobRef& job() const { return job_; }

  private:
    CommandJobRef job_;
};

// The pipeline's reference to a job's gate. Dropping it closes an open gate
// (0 -> 2), so a command whose executor went away can no longer commit.
class CommitGateHandle {
  public:
    explicit CommitGateHandle(std::shared_ptr<CommitGate> gate) : gate_(std::move(gate)) {}
    CommitGateHandle(CommitGateHandle&&) = default;
    CommitGateHandle& operator=(CommitGateHandle&&) = delete;
    ~CommitGateHandle();

    CommitGate& gate() { return *gate_; }

  private:
    std::shared_ptr<CommitGate> gate_;
};

}  // namespace kelvanor::application
