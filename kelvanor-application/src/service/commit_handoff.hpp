#pragma once

// Steps shared by the forward pipeline and the history recovery: the wait for
// the tracked publication, the hand-over of a prepared change to the UI thread
// with its five-minute expiry, the pending-commit slot and the result object.

#include <memory>
#include <optional>

#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/mutation_pipeline.hpp"

namespace kelvanor::application {

// Frees the pending-commit slot on every exit, when it still holds this reservation.
struct CommitSlotHold {
    std::shared_ptr<RecoveryHistory> history;
    Uuid reservation;
    CommitSlotHold(std::shared_ptr<RecoveryHistory> held, Uuid id)
        : history(std::move(held)), reservation(id) {}
    CommitSlotHold(const CommitSlotHold&) = delete;
    CommitSlotHold& operator=(const CommitSlotHold&) = delete;
    ~CommitSlotHold() { history->release_assistant_change(reservation); }
};

ApplicationError assistant_access_disabled();

// The current snapshot once it shows every tracked revision, or busy after 30 s.
Task<std::expected<SnapshotRef, ApplicationError>> wait_for_tracked_publication(
    ApplicationServiceContext& service);

// Pushes the change without waiting and awaits the UI side's answer.
Task<UiCommitResult> commit_on_ui_thread(ApplicationServiceContext& service,
                                         const CommandJobRef& job, UiCommitRequest request);

// Tracks the committed revision of the changed state and of the areas drawn from it.
void track_committed(ApplicationServiceContext& service, const std::string& state_key,
                     const UiCommitReceipt& receipt);

// What a change that was not called with a target names as its own: the object it
// made, else the item it made or removed, else the page it concerns; none when its
// summary names none.
std::optional<Uuid> prepared_target(const StagedChange& prepared);

// {revision, changed, target}.
Json committed_change_result(const UiCommitReceipt& receipt, const std::optional<Uuid>& target);

}  // namespace kelvanor::application
