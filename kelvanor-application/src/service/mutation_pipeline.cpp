/*
 * Runs assistant commands one at a time: each takes a ticket in the lane, waits for its turn,
 * passes the cancellation and access checks, and then goes to the forward path or to history
 * recovery. The forward path waits for the tracked publication, prepares the change against that
 * snapshot, reserves a place in the recovery history and commits on the UI thread. A commit that
 * changed something is tracked and, if undoable, recorded with both its directions. The lane stays
 * held until the chosen path returns, so two commands do not interleave their prepare and commit
 * steps.
 */
#include "kelvanor-application/service/mutation_pipeline.hpp"

#include "commit_handoff.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

// Gives up the place in the lane (or releases the granted lane) on every exit.
struct LanePlace {
    MutationLane& lane;
    std::uint64_t ticket;
    ~LanePlace() { lane.leave(ticket); }
};

// Bytes the change's history entry counts against the session recovery budget.
std::uint64_t recovery_size(const StagedChange& change) {
    if (!change.summary.is_object()) {
        return 0;
    }
    const auto found = change.summary.find("recovery_bytes");
    if (found == change.summary.end()) {
        return 0;
    }
    return read_u64(*found).value_or(0);
}

// A handler that returns no adapter for the change yields an empty payload, so the history entry
// can still be built.
Payload commit_capture(const FeatureHandler& handler, const StagedChange& change) {
    std::shared_ptr<const CommitAdapter> participant = handler.commit_adapter(change);
    return participant ? Payload::of(std::move(participant)) : Payload{};
}

Json summary_member(const StagedChange& change, std::string_view key) {
    if (!change.summary.is_object()) {
        return nullptr;
    }
    const auto found = change.summary.find(key);
    return found == change.summary.end() ? Json(nullptr) : *found;
}

// The history entry of a committed undoable change: its redo side brings the
// change back, its undo side is the same record with the states exchanged.
RecoveryEntry recorded_entry(const ForwardCommand& command, const StagedChange& prepared) {
    const MutationRequest& request = command.request;
    // Captured once and placed in both sides, which then differ only in their state member. A
    // summary without "forward" or "inverse" gives that side a null state.
    Payload capture = commit_capture(*command.handler, prepared);
    auto side = [&](std::string_view direction) {
        return std::make_shared<const RecoveryPayload>(
            WorkspaceRecovery{request.feature, request.operation, request.arguments,
                              summary_member(prepared, direction), capture});
    };
    return RecoveryEntry{.label = request.feature + " " + request.operation,
                         .redo = side("forward"),
                         .undo = side("inverse"),
                         .id = Uuid::random_v4(),
                         .size = recovery_size(prepared),
                         .undoable = true};
}

}  // namespace

std::expected<void, ApplicationError> check_commit_allowed(const ApplicationServiceContext& service,
                                                           const CommitGate& gate) {
    // Cancellation is tested first, so a cancelled command reports that even when access has been
    // withdrawn as well.
    if (is_cancel_requested(gate)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
    }
    if (!service.tracker->assistant_admitted()) {
        return std::unexpected(assistant_access_disabled());
    }
    return {};
}

Task<Outcome> run_in_mutation_lane(ApplicationServiceContext& service, const CommandJobRef& job,
                                   AssistantCommand command) {
    MutationLane& lane = service.mutations->lane;
    // Lives in this coroutine's frame, so every co_return below, refusals included, takes the
    // ticket out of the line and lets the next one advance.
    LanePlace place{lane, lane.enter()};
    while (true) {
        // Read before the grant check. If the holder leaves between the check and the wait, the
        // generation has already moved past this value, and the change is not missed.
        const auto seen = lane.moved().generation();
        if (lane.granted(place.ticket)) {
            break;
        }
        // The deadline bounds each sleep, so a waiting command notices cancellation or lost access
        // within about one interval even if the line does not move.
        co_await lane.moved().wait(seen, Clock::now() + lane_check_interval);
        if (lane.granted(place.ticket)) {
            break;
        }
        if (auto allowed = check_commit_allowed(service, *job->commit_gate); !allowed) {
            co_return std::unexpected(allowed.error());
        }
    }
    // Both breaks skip the check inside the loop, so a command that has just been granted the lane
    // is checked here before it starts.
    if (auto allowed = check_commit_allowed(service, *job->commit_gate); !allowed) {
        co_return std::unexpected(allowed.error());
    }
    // Marked only once the lane is granted, which keeps the time spent queueing out of the running
    // time.
    mark_command_started(*job->timing);
    if (auto* forward = std::get_if<ForwardCommand>(&command)) {
        co_return co_await run_assistant_mutation(service, job, std::move(*forward));
    }
    co_return co_await run_history_recovery(service, job, std::get<RecoveryCommand>(command));
}

Task<Outcome> run_assistant_mutation(ApplicationServiceContext& service, const CommandJobRef& job,
                                     ForwardCommand command) {
    auto snapshot = co_await wait_for_tracked_publication(service);
    if (!snapshot) {
        co_return std::unexpected(snapshot.error());
    }
    // Access may have been withdrawn while the coroutine was suspended in the wait above.
    if (!service.tracker->assistant_admitted()) {
        co_return std::unexpected(assistant_access_disabled());
    }
    command.request.expected_revision = command.expected_revision;
    auto prepared = command.handler->prepare_commit(**snapshot, command.request);
    if (!prepared) {
        co_return std::unexpected(prepared.error());
    }
    // Refused before anything is reserved or committed, so an oversized change leaves the
    // workspace as it was. A size equal to the budget still passes.
    if (recovery_size(*prepared) > recovery_byte_budget) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "This change exceeds the session recovery budget."));
    }
    const std::shared_ptr<RecoveryHistory>& history = service.mutations->history;
    // Reserved ahead of the commit, so that a history that cannot take the change stops it before
    // it reaches the UI thread.
    auto reservation = history->reserve_assistant_change();
    if (!reservation) {
        co_return std::unexpected(reservation.error());
    }
    CommitSlotHold slot{history, *reservation};
    const MutationRequest& request = command.request;
    // Built before the await: GCC 12 mishandles braced temporaries inside co_await.
    UiCommitRequest commit{.feature = request.feature,
                           .operation = request.operation,
                           .arguments = request.arguments,
                           .expected_revision = command.expected_revision,
                           .prepared = *prepared};
    auto receipt = co_await commit_on_ui_thread(service, job, std::move(commit));
    if (!receipt) {
        co_return std::unexpected(receipt.error());
    }
    // Stays empty when the commit changed nothing or the command is not undoable; the reservation
    // is finished with it all the same.
    HistoryAction action;
    if (receipt->changed) {
        track_committed(service, command.state_key, *receipt);
        if (command.undoable) {
            action = recorded_entry(command, *prepared);
        }
    }
    if (auto finished = history->finish_assistant_change(*reservation, std::move(action));
        !finished) {
        co_return std::unexpected(finished.error());
    }
    co_return committed_change_result(*receipt,
                                      command.target ? command.target : prepared_target(*prepared));
}

}  // namespace kelvanor::application
