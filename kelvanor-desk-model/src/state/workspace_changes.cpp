/*
 * Calls the installed workspace change recorder; without one, or with an empty callback, it does
 * nothing.
 */
#include "kelvanor-desk-model/state/workspace_changes.hpp"

namespace kelvanor::desk {

void record_workspace_change(kui::App& app) {
    const auto* recorder = app.try_global<WorkspaceChangeRecorder>();
    if (recorder != nullptr && recorder->record)
        recorder->record(app);
}

}  // namespace kelvanor::desk
