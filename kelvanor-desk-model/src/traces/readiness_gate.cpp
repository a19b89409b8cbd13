#include "kelvanor-desk-model/traces/readiness_gate.hpp"

#include <memory>

namespace kelvanor::desk::traces {
namespace {

// One look at the gate on a pool thread, then the next one a period later on the pool's timer:
// an unopened gate never wakes the UI thread.
void look_at(kui::BackgroundExecutor& pool,
             std::shared_ptr<application::ActivationWatcher> watcher) {
    if (watcher->tick())
        pool.run_after(application::activation_watch_period,
                       [&pool, watcher] { look_at(pool, watcher); });
}

}  // namespace

ReadinessHandle start_activation_gate(kui::App& app) {
    auto parts = application::Activation::create();
    kui::BackgroundExecutor& pool = app.background();
    pool.run([&pool, watcher = std::make_shared<application::ActivationWatcher>(
                         std::move(parts.watcher))] { look_at(pool, watcher); });
    return ReadinessHandle(std::move(parts.owner),
                           ReadinessGate(std::move(parts.waiter), app.foreground()));
}

}  // namespace kelvanor::desk::traces
