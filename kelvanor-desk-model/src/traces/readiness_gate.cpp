#include "kelvanor-desk-model/traces/readiness_gate.hpp"

#include <memory>

namespace kelvanor::desk::traces {
namespace {

void schedule_tick(kui::ForegroundExecutor& ui,
                   std::shared_ptr<application::ActivationWatcher> watcher) {
    ui.post_after(application::activation_watch_period, [&ui, watcher] {
        if (watcher->tick())
            schedule_tick(ui, watcher);
    });
}

}  // namespace

ReadinessHandle start_activation_gate(kui::App& app) {
    auto parts = application::Activation::create();
    schedule_tick(app.foreground(),
                  std::make_shared<application::ActivationWatcher>(std::move(parts.watcher)));
    return ReadinessHandle(std::move(parts.owner),
                           ReadinessGate(std::move(parts.waiter), app.foreground()));
}

}  // namespace kelvanor::desk::traces
