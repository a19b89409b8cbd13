/*
 * Counts a UI state change, then sets the changed flag; without the UiStateChanges global it does
 * nothing.
 */
#include "kelvanor-desk-model/state/ui_state_changes.hpp"

namespace kelvanor::desk {

void mark_ui_state_changed(kui::App& app) {
    const auto* changes = app.try_global<UiStateChanges>();
    if (changes == nullptr)
        return;
    changes->counter->fetch_add(1);
    changes->changed->store(true);
}

}  // namespace kelvanor::desk
