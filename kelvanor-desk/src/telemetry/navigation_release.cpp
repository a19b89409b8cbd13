#include "kelvanor-desk/telemetry/navigation_release.hpp"

#include <utility>

namespace kelvanor::desk {
namespace {

// The values are dropped on a later turn of the UI thread, by a task that does nothing else.
template <class... T>
void drop_on_task(kui::App& app, T... values) {
    auto held = std::make_shared<std::tuple<T...>>(std::move(values)...);
    app.foreground().post([held] { (void)held; });
}

// True when this call's work was the pending handle (released or still waiting for its part).
bool release_when_finished(std::optional<PendingHandle>& pending, kui::App& app) {
    if (!pending)
        return false;
    if (pending->finished && !pending->finished(app))
        return true;
    pending.reset();
    return true;
}

}  // namespace

void release_navigation_preparation_step(NavigationPreparation& preparation, kui::App& app) {
    if (preparation.state == NavigationState::committed) {
        if (release_when_finished(preparation.first_pending, app) ||
            release_when_finished(preparation.second_pending, app))
            return;
        preparation.third.reset();
        drop_on_task(app, std::exchange(preparation.payload, nullptr),
                     std::exchange(preparation.payload_companion, nullptr));
        return;
    }
    if (!preparation.held.empty()) {
        preparation.held.pop_back();
        return;
    }
    if (preparation.extra) {
        preparation.extra.reset();
        return;
    }
    drop_on_task(app, std::exchange(preparation.working_state, nullptr));
    preparation.state = NavigationState::released;
}

bool navigation_release_pending(const NavigationPreparation& preparation) {
    if (preparation.state == NavigationState::released ||
        preparation.state == NavigationState::done)
        return false;
    if (preparation.state == NavigationState::committed)
        return preparation.first_pending || preparation.second_pending || preparation.third ||
               preparation.payload || preparation.payload_companion;
    return !preparation.held.empty() || preparation.extra || preparation.working_state;
}

}  // namespace kelvanor::desk
