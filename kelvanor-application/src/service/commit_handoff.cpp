#include "commit_handoff.hpp"

#include <algorithm>

#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

ApplicationError still_publishing() {
    return ApplicationError::retry_later(
        ErrorCode::busy,
        "A completed change is still being published. Wait before preparing the next change.",
        ipc_retry_after_ms);
}

// A state counts as published when its own `revision` is an unsigned integer
// that reached the tracked one; a missing state or revision does not.
bool shows_revision(const PublishedSnapshot& snapshot, const std::string& state_key,
                    std::uint64_t revision) {
    const Json& state = snapshot.document(state_key);
    if (!state.is_object()) {
        return false;
    }
    const auto found = state.find("revision");
    if (found == state.end()) {
        return false;
    }
    const auto published = read_u64(*found);
    return published && *published >= revision;
}

bool shows_every_change(const PublishedSnapshot& snapshot,
                        const std::map<std::string, std::uint64_t>& tracked) {
    return std::all_of(tracked.begin(), tracked.end(), [&](const auto& entry) {
        return shows_revision(snapshot, entry.first, entry.second);
    });
}

SnapshotRef current_snapshot(const Publication& publication) {
    SnapshotRef current = publication.load_current()->current;
    return current ? current : std::make_shared<const PublishedSnapshot>();
}

}  // namespace

ApplicationError assistant_access_disabled() {
    return ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled.");
}

Task<std::expected<SnapshotRef, ApplicationError>> wait_for_tracked_publication(
    ApplicationServiceContext& service) {
    const auto tracked = service.mutations->tracker.copy();
    const auto deadline = Clock::now() + publication_wait_limit;
    while (true) {
        SnapshotRef snapshot = current_snapshot(*service.publication);
        if (shows_every_change(*snapshot, tracked)) {
            co_return snapshot;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            co_return std::unexpected(still_publishing());
        }
        const auto slice = std::min<Clock::duration>(deadline - now, publication_wait_slice);
        // Whether a newer snapshot arrived or the slice passed, the check above decides.
        (void)co_await service.publication->wait_for_change(
            snapshot->revision, std::chrono::duration_cast<std::chrono::nanoseconds>(slice));
    }
}

Task<UiCommitResult> commit_on_ui_thread(ApplicationServiceContext& service,
                                         const CommandJobRef& job, UiCommitRequest request) {
    if (auto allowed = check_commit_allowed(service, *job->commit_gate); !allowed) {
        co_return std::unexpected(allowed.error());
    }
    request.gate = job->commit_gate;
    request.timing = job->timing;
    std::shared_ptr<UiCommitReply> reply = request.reply;
    if (service.ui_commits.try_push(request) != PushResult::pushed) {
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "The native command queue is full.", ipc_retry_after_ms));
    }
    // The expiry counts from the push, not from the request.
    auto popped = co_await reply->pop(Clock::now() + commit_expiry);
    if (!popped.item && !popped.closed) {
        std::uint8_t open = gate_open;
        if (job->commit_gate->compare_exchange_strong(open, gate_cancel_requested)) {
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::cancelled,
                "Workspace preparation expired after five minutes; no change was applied."));
        }
        // The UI side claimed it in time: its commit is awaited however long it takes.
        popped = co_await reply->pop(Clock::time_point::max());
    }
    if (!popped.item) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::cancelled, "The application closed before commit."));
    }
    co_return std::move(*popped.item);
}

void track_committed(ApplicationServiceContext& service, const std::string& state_key,
                     const UiCommitReceipt& receipt) {
    service.mutations->tracker.raise(state_key, receipt.revision);
    for (const auto& [area, revision] : receipt.related_revisions) {
        service.mutations->tracker.raise(area, revision);
    }
}

Json committed_change_result(const UiCommitReceipt& receipt, const std::optional<Uuid>& target) {
    Json result = Json::object();
    result["revision"] = receipt.revision;
    result["changed"] = receipt.changed;
    result["target"] = target ? Json(target->to_string()) : Json(nullptr);
    return result;
}

// What a change that was not called with a target names as its own: the object it made
// (a new live connection), else the item it made or removed (a plot, a widget), else the
// page it concerns (a created page). The answer carries it so the caller need not inspect
// again to learn a new object's id.
std::optional<Uuid> prepared_target(const StagedChange& prepared) {
    const Json& summary = prepared.summary;
    if (!summary.is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"target", "affected_item", "scope_page"}) {
        const auto found = summary.find(key);
        if (found == summary.end() || !found->is_string()) {
            continue;
        }
        if (auto id = parse_uuid(found->get_ref<const std::string&>())) {
            return *id;
        }
    }
    return std::nullopt;
}

}  // namespace kelvanor::application
