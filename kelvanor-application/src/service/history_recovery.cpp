// The replay of the newest assistant history entry for an undo or a redo: a
// recorded workspace change is re-prepared by its feature against the current
// publication and committed on the UI thread like a forward change; a script
// edit is written back to the library by the history itself.

#include "async/run_apart.hpp"
#include "commit_handoff.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/service/mutation_pipeline.hpp"

namespace kelvanor::application {
namespace {

Json nothing_replayed() {
    Json result = Json::object();
    result["changed"] = false;
    return result;
}

Json script_replayed(const std::optional<std::string>& label) {
    Json result = Json::object();
    result["action"] = label ? Json(*label) : Json(nullptr);
    result["changed"] = label.has_value();
    result["library_refresh"] = "pending";
    return result;
}

// The revision the recovered change expects: the one its feature staged, else
// the revision its state is published under.
std::optional<std::uint64_t> u64_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    auto value = read_u64(*found);
    return value ? std::optional(*value) : std::nullopt;
}

std::uint64_t recovery_expected_revision(const StagedChange& staged, const Json& state) {
    return u64_member(staged.summary, "expected_revision")
        .or_else([&] { return u64_member(state, "revision"); })
        .value_or(0);
}

// The target a replayed change answers with: the one its recorded call named, else
// the one its re-prepared change names as its own, as the forward change answered.
std::optional<Uuid> replayed_target(const Json& arguments, const StagedChange& prepared) {
    if (arguments.is_object()) {
        const auto found = arguments.find("target");
        if (found != arguments.end() && !found->is_null()) {
            if (auto named = read_uuid(*found)) {
                return *named;
            }
        }
    }
    return prepared_target(prepared);
}

Task<Outcome> replay_workspace_change(ApplicationServiceContext& service, const CommandJobRef& job,
                                      const RecoveryCommand& command, const RecoveryEntry& entry,
                                      const WorkspaceRecovery& change, const Uuid& reservation) {
    auto snapshot = co_await wait_for_tracked_publication(service);
    if (!snapshot) {
        co_return std::unexpected(snapshot.error());
    }
    if (!service.tracker->assistant_admitted()) {
        co_return std::unexpected(assistant_access_disabled());
    }
    auto handler = service.registry->feature_handler(change.feature);
    if (!handler) {
        co_return std::unexpected(handler.error());
    }
    const std::string state_key = (*handler)->publication_key().value_or(change.feature);
    auto staged = (*handler)->recover(
        **snapshot, RecoveryRecord{change.feature, change.change, change.capture, command.client});
    if (!staged) {
        co_return std::unexpected(staged.error());
    }
    const std::uint64_t expected =
        recovery_expected_revision(*staged, (*snapshot)->document(state_key));
    const std::optional<Uuid> target = replayed_target(change.arguments, *staged);
    UiCommitRequest commit{.feature = change.feature,
                           .operation = change.operation,
                           .arguments = change.arguments,
                           .expected_revision = expected,
                           .prepared = std::move(*staged)};
    auto receipt = co_await commit_on_ui_thread(service, job, std::move(commit));
    if (!receipt) {
        co_return std::unexpected(receipt.error());
    }
    HistoryAction action;
    // A replay that changed nothing leaves the entry where it is.
    if (receipt->changed) {
        track_committed(service, state_key, *receipt);
        action = HistoryReplay{.entry = entry.id, .redo = command.redo};
    }
    if (auto finished =
            service.mutations->history->finish_assistant_change(reservation, std::move(action));
        !finished) {
        co_return std::unexpected(finished.error());
    }
    co_return committed_change_result(*receipt, target);
}

// A script edit is written back to the library by the history on a thread of its own: the file
// restore never holds up the service's thread.
Outcome replay_script_entry(ApplicationServiceContext& service, const CommitGate& gate,
                            RecoveryHistory& history, const Uuid& reservation, bool redo) {
    // The check, the freeing of the slot and the write share one hold of the history's lock:
    // access switched off meanwhile stops the write, and no save can become the newest entry
    // between the selection and its replay.
    auto replayed = history.recover_script(redo, reservation,
                                           [&] { return check_commit_allowed(service, gate); });
    if (!replayed) {
        return std::unexpected(replayed.error());
    }
    if (*replayed && service.mutations->library_refresh) {
        service.mutations->library_refresh();
    }
    return script_replayed(*replayed);
}

}  // namespace

Task<Outcome> run_history_recovery(ApplicationServiceContext& service, const CommandJobRef& job,
                                   RecoveryCommand command) {
    const std::shared_ptr<RecoveryHistory> history = service.mutations->history;
    auto reservation = history->reserve_assistant_change();
    if (!reservation) {
        co_return std::unexpected(reservation.error());
    }
    CommitSlotHold slot{history, *reservation};
    const auto entry = history->latest(command.redo);
    if (!entry) {
        co_return nothing_replayed();
    }
    const RecoveryPayload& payload = command.redo ? *entry->redo : *entry->undo;
    if (const auto* change = std::get_if<WorkspaceRecovery>(&payload)) {
        co_return co_await replay_workspace_change(service, job, command, *entry, *change,
                                                   *reservation);
    }
    // Built before the await: GCC 12 mishandles temporaries inside co_await.
    ApartWork replay = [context = service.shared_from_this(), gate = job->commit_gate, history,
                        reservation = *reservation,
                        redo = command.redo](const std::atomic<bool>& abandoned) -> Outcome {
        // Nobody waits for an answer any more (the service is closing): write nothing.
        if (abandoned.load()) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Cancelled before commit."));
        }
        return replay_script_entry(*context, *gate, *history, reservation, redo);
    };
    co_return co_await run_apart(std::move(replay));
}

}  // namespace kelvanor::application
