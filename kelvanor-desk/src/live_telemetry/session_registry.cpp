/*
 * Allows one live attach per authorization generation and logical session by keeping a key in a
 * shared registry. begin_live_attach checks and inserts the key under the registry lock, then
 * hands the work to spawn_attach and returns the events and token the caller shares with the task.
 * The task owns the reservation, and destroying that frees the key. The gated variant runs the
 * same path with a latch whose owner goes back to the caller.
 */
#include "kelvanor-desk/live_telemetry/session_registry.hpp"

namespace kelvanor::desk::live_telemetry {

LiveSessionReservation::~LiveSessionReservation() {
    // Waits for the lock, where the functions below only try it: giving up here would leave the
    // key behind and block a later attach of the same session.
    auto lock = registry_->lock();
    registry_->entries().erase(key_);
}

std::expected<LiveAttachHandle, std::string> begin_live_attach(
    const LiveConnectContext& context, application::LiveDevice device, std::string organization,
    std::shared_ptr<WakeSignal> wake, std::uint64_t expected_generation,
    std::shared_ptr<LiveAttachLatch> gate) {
    if (context.authorization_generation() != expected_generation)
        return std::unexpected(account_changed_message);
    LiveSessionKey key{.authorization_generation = expected_generation,
                       .logical_session_id = device.logical_session_id};
    CancellationToken token;
    {
        auto lock = context.registry->try_lock();
        if (!lock.owns_lock())
            return std::unexpected(registry_busy_message);
        auto& entries = context.registry->entries();
        // Tested before the limit, so a repeated session is reported as already added even when
        // the registry is full.
        if (entries.contains(key))
            return std::unexpected(session_added_message);
        // The cloud browser's own add is not bounded here; the assistant's is.
        if (gate && entries.size() >= live_session_limit)
            return std::unexpected(capacity_full_message);
        // Inserted under the same lock as the checks, so two callers cannot both pass with one
        // key. The lock ends before spawn_attach because dropping the task takes it again through
        // the reservation's destructor.
        entries.emplace(key, token);
    }
    auto events = std::make_shared<LiveEvents>(live_events_capacity);
    context.spawn_attach(LiveAttachTask{
        .device = std::move(device),
        .organization = std::move(organization),
        .reservation = std::make_unique<LiveSessionReservation>(std::move(key), context.registry),
        .token = token,
        .events = events,
        .wake = std::move(wake),
        .expected_generation = expected_generation,
        .gate = std::move(gate)});
    return LiveAttachHandle{.events = std::move(events), .token = std::move(token)};
}

std::expected<GatedLiveAttach, std::string> begin_gated_live_attach(
    const LiveConnectContext& context, application::LiveDevice device, std::string organization,
    std::shared_ptr<WakeSignal> wake, std::uint64_t expected_generation) {
    auto latch = application::Activation::create();
    auto gate =
        std::make_shared<LiveAttachLatch>(std::move(latch.waiter), std::move(latch.watcher));
    // The gate is non-null here, which is what makes live_session_limit apply to this path.
    auto handle = begin_live_attach(context, std::move(device), std::move(organization),
                                    std::move(wake), expected_generation, std::move(gate));
    if (!handle)
        return std::unexpected(std::move(handle.error()));
    return GatedLiveAttach{.handle = std::move(*handle), .gate = std::move(latch.owner)};
}

bool is_live_session_added(const LiveConnectContext& context, const std::string& session) {
    auto lock = context.registry->try_lock();
    // A busy registry answers true, so false means the key was looked up under the lock and not
    // found.
    if (!lock.owns_lock())
        return true;
    return context.registry->entries().contains(
        LiveSessionKey{.authorization_generation = context.authorization_generation(),
                       .logical_session_id = session});
}

}  // namespace kelvanor::desk::live_telemetry
