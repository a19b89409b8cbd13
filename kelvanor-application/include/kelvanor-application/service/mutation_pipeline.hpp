#pragma once

// The command task behind every assistant change, undo and redo. It waits for
// its turn in the mutation lane (checking every 50 ms whether it was cancelled
// or assistant access went off), then runs one of two pipelines:
//
// - a forward change: wait until the publication shows every earlier committed
//   change (30 s in slices of at most 10 s), prepare it with the feature's
//   handler, check the 64 MiB recovery budget, reserve the pending-commit slot,
//   hand it to the UI thread and await the commit (expiring five minutes after
//   the push unless the UI side has claimed it), then raise the tracker and
//   record the change in the assistant history when it is undoable;
// - a history recovery: replay the newest undo (or redo) entry, re-prepared by
//   its feature against the current publication and committed the same way, or
//   written back to the script library for a script edit.
//
// Refusals: "Cancelled before commit."; "Assistant access was disabled."; busy
// (250 ms) "A completed change is still being published. Wait before preparing
// the next change.", "An assistant change is awaiting its commit." and "The
// native command queue is full."; limit_exceeded "This change exceeds the
// session recovery budget."; cancelled "Workspace preparation expired after
// five minutes; no change was applied." and "The application closed before
// commit."; not_found "Unknown feature {id}". The handlers', the UI side's and
// the history's own errors are returned unchanged.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kelvanor-application/command_jobs/command_jobs.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

struct ApplicationServiceContext;

inline constexpr std::chrono::milliseconds lane_check_interval{50};
inline constexpr std::chrono::seconds publication_wait_limit{30};
inline constexpr std::chrono::seconds publication_wait_slice{10};
inline constexpr std::chrono::seconds commit_expiry{300};

// One forward change of a bounded_ui_commit operation.
struct ForwardCommand {
    std::shared_ptr<FeatureHandler> handler;
    MutationRequest request;
    std::uint64_t expected_revision = 0;
    std::optional<Uuid> target;
    // The key under which the feature's state is published.
    std::string state_key;
    Uuid client;
    bool undoable = false;
};

// An assistant undo (or redo) of the newest history entry.
struct RecoveryCommand {
    bool redo = false;
    Uuid client;
};

using AssistantCommand = std::variant<ForwardCommand, RecoveryCommand>;

// Ok, or cancelled "Cancelled before commit.", or disabled "Assistant access was disabled.".
std::expected<void, ApplicationError> check_commit_allowed(const ApplicationServiceContext& service,
                                                           const CommitGate& gate);

// The lane, then the command's pipeline; the job is marked started once the
// lane is granted.
Task<Outcome> run_in_mutation_lane(ApplicationServiceContext& service, const CommandJobRef& job,
                                   AssistantCommand command);

Task<Outcome> run_assistant_mutation(ApplicationServiceContext& service, const CommandJobRef& job,
                                     ForwardCommand command);
Task<Outcome> run_history_recovery(ApplicationServiceContext& service, const CommandJobRef& job,
                                   RecoveryCommand command);

}  // namespace kelvanor::application
