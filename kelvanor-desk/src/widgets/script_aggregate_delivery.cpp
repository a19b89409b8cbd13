/*
 * Carries batches of script aggregate results into the app's registry and wakes views after a
 * delay. The public functions spawn the coroutines on the foreground and return the task to the
 * caller. Both coroutines wait first and then change the registry through update_registry, finding
 * entries by key since they may have gone in the meantime.
 */
#include "kelvanor-desk/widgets/script_aggregate_delivery.hpp"

#include <utility>

namespace kelvanor::desk {
namespace {

// Without a registry the change is not run at all, so whatever it would have applied is dropped.
// Otherwise observers are notified even if the change altered nothing.
void update_registry(kui::App& app, const std::function<void(ScriptAggregateRegistry&)>& change) {
    const auto* registry = app.try_global<ScriptAggregateRegistryEntity>();
    if (!registry)
        return;
    app.update(registry->entity,
               [&](ScriptAggregateRegistry& held, kui::Context<ScriptAggregateRegistry>& cx) {
                   change(held);
                   cx.notify();
               });
}

// Each request is moved into its result, because the key in it is what finds the entry whose
// pending count must go down.
std::vector<ScriptAggregateResult> stopped_results(std::vector<ScriptAggregateRequest> batch) {
    std::vector<ScriptAggregateResult> results;
    results.reserve(batch.size());
    for (ScriptAggregateRequest& request : batch)
        results.push_back({.request = std::move(request),
                           .value = std::unexpected(std::string(aggregation_worker_stopped))});
    return results;
}

kui::Task<void> wake(std::string key, kui::Duration wait, kui::EntityId view, kui::App& app) {
    co_await app.foreground().timer(wait);
    update_registry(app, [&](ScriptAggregateRegistry& registry) {
        // The flag is cleared before the view is notified, so that its next lookup can schedule
        // another wake.
        if (auto entry = registry.entries.find(key); entry != registry.entries.end())
            entry->second.wake_scheduled = false;
    });
    app.notify(view);
}

kui::Task<void> deliver(std::vector<ScriptAggregateRequest> batch, bool handed_over,
                        std::shared_ptr<ScriptAggregateReplies::Receiver> reply, kui::App& app) {
    std::optional<std::vector<ScriptAggregateResult>> answer;
    if (reply) {
        auto waited = app.background().spawn([reply] { return reply->receive(); });
        answer = co_await waited;
    }
    // An answer counts only if the batch was handed over; in any other case every request gets the
    // stopped error, so none is left pending.
    std::vector<ScriptAggregateResult> results =
        handed_over && answer ? std::move(*answer) : stopped_results(std::move(batch));
    update_registry(app, [&](ScriptAggregateRegistry& registry) {
        apply_script_aggregate_results(registry, std::move(results));
    });
    reply.reset();
}

}  // namespace

void apply_script_aggregate_results(ScriptAggregateRegistry& registry,
                                    std::vector<ScriptAggregateResult> results) {
    for (ScriptAggregateResult& result : results) {
        const auto entry = registry.entries.find(result.request.key);
        if (entry == registry.entries.end())
            continue;
        entry->second.value = std::move(result.value);
        // Keeps the count from passing below zero when more results arrive than were counted.
        if (entry->second.pending > 0)
            --entry->second.pending;
    }
}

kui::Task<void> wake_script_aggregate_after(std::string key, kui::Duration wait, kui::EntityId view,
                                            kui::App& app) {
    // wake takes its key by value, so the coroutine owns it after this closure is gone; `app` is a
    // reference and must outlive the task.
    return app.foreground().spawn([key = std::move(key), wait, view, &app]() mutable {
        return wake(std::move(key), wait, view, app);
    });
}

kui::Task<void> deliver_script_aggregate_results(
    std::vector<ScriptAggregateRequest> batch, bool handed_over,
    std::shared_ptr<ScriptAggregateReplies::Receiver> reply, kui::App& app) {
    return app.foreground().spawn(
        [batch = std::move(batch), handed_over, reply = std::move(reply), &app]() mutable {
            return deliver(std::move(batch), handed_over, std::move(reply), app);
        });
}

}  // namespace kelvanor::desk
