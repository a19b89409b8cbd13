#include "kelvanor-desk/bridge/activation_gate.hpp"

#include <memory>

namespace kelvanor::desk {
namespace {

void schedule_tick(kui::ForegroundExecutor& ui,
                   std::shared_ptr<application::ActivationWatcher> watcher) {
    ui.post_after(application::activation_watch_period, [&ui, watcher] {
        if (watcher->tick()) {
            schedule_tick(ui, watcher);
        }
    });
}

}  // namespace

ActivationGate start_activation_gate(kui::App& app) {
    auto parts = application::Activation::create();
    auto watcher = std::make_shared<application::ActivationWatcher>(std::move(parts.watcher));
    // A gate already decided closes at the first tick, without waiting a period.
    if (watcher->tick()) {
        schedule_tick(app.foreground(), std::move(watcher));
    }
    return ActivationGate{std::move(parts.owner), std::move(parts.waiter)};
}

}  // namespace kelvanor::desk
