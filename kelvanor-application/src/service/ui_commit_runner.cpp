#include "kelvanor-application/service/ui_commit_runner.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

ApplicationError access_disabled() {
    return ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled.");
}

// Releases the runner's lane when the change is answered, however it ends.
struct LaneHold {
    std::atomic<bool>& busy;
    Notifier& released;
    ~LaneHold() {
        busy.store(false);
        released.notify_all();
    }
};

Task<Outcome> await_reply(std::shared_ptr<CommitGate> gate, std::shared_ptr<UiCommitReply> reply) {
    auto popped = co_await reply->pop(Clock::now() + ui_commit_expiry);
    if (!popped.item && !popped.closed) {
        // Not taken in time: cancel unless the UI side began committing meanwhile.
        std::uint8_t open = gate_open;
        if (gate->compare_exchange_strong(open, gate_cancel_requested))
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::cancelled,
                "Workspace preparation expired after five minutes; no change was applied."));
        popped = co_await reply->pop(Clock::time_point::max());
    }
    if (!popped.item)
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::cancelled, "The application closed before commit."));
    if (!*popped.item)
        co_return std::unexpected(popped.item->error());
    Json result = Json::object();
    result["revision"] = (*popped.item)->revision;
    result["changed"] = (*popped.item)->changed;
    result["target"] = nullptr;
    co_return result;
}

}  // namespace

Task<Outcome> UiCommitRunner::run(ApplicationServiceContext& context, const Request& request,
                                  std::shared_ptr<FeatureHandler> handler,
                                  const OperationDescriptor& operation, std::string feature,
                                  Json arguments, std::uint64_t expected_revision,
                                  SnapshotRef snapshot) {
    (void)request;
    while (busy_.exchange(true)) {
        const auto seen = released_.generation();
        if (!busy_.load())
            continue;
        co_await released_.wait(seen, Clock::now() + std::chrono::milliseconds(50));
        if (!context.tracker->assistant_admitted())
            co_return std::unexpected(access_disabled());
    }
    LaneHold hold{busy_, released_};
    if (!context.tracker->assistant_admitted())
        co_return std::unexpected(access_disabled());
    // Prepared against the newest publication: the previous change may have published since.
    SnapshotRef current = context.publication->load_current()->current;
    auto prepared = handler->prepare_commit(
        current ? *current : *snapshot,
        MutationRequest{.feature = feature, .operation = operation.name, .arguments = arguments});
    if (!prepared)
        co_return std::unexpected(prepared.error());
    UiCommitRequest commit{.feature = std::move(feature),
                           .operation = operation.name,
                           .arguments = std::move(arguments),
                           .expected_revision = expected_revision,
                           .prepared = std::move(*prepared)};
    auto gate = commit.gate;
    auto reply = commit.reply;
    if (context.ui_commits.try_push(commit) != PushResult::pushed)
        co_return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "The native command queue is full.", ipc_retry_after_ms));
    co_return co_await await_reply(std::move(gate), std::move(reply));
}

}  // namespace kelvanor::application
