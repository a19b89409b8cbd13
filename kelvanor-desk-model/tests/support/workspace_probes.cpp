/*
 * Reads the undo history and the restore state from the app's globals without creating them, so an
 * app that has neither answers zero or false. The restore helper checks the document before
 * handing it on, so a refused one does not reach the restore itself.
 */
#include "support/workspace_probes.hpp"

#include <algorithm>

#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"

namespace kelvanor::desk::testing {

std::size_t undo_steps(const kui::App& app) {
    const auto* history = app.try_global<History>();
    return history ? history->undo.size() : 0;
}

std::size_t redo_steps(const kui::App& app) {
    const auto* history = app.try_global<History>();
    return history ? history->redo.size() : 0;
}

bool workspace_restore_pending(const kui::App& app) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current)
        return false;
    const auto& restore = *state->current;
    // One selected, reference or highlighted lap still held by the restore is enough to keep it
    // pending, even when no outing is awaited. An outing that failed no longer counts as awaited.
    return !restore.laps.selected.empty() || restore.laps.reference || restore.laps.highlighted ||
           std::any_of(restore.outings.begin(), restore.outings.end(),
                       [](const PendingOuting& o) { return !o.failed && !o.arrived; });
}

std::expected<void, std::string> restore_workspace_document(kui::App& app,
                                                            const application::Json& document) {
    if (auto checked = check_workspace_file(document); !checked)
        return std::unexpected(std::move(checked.error().message));
    return restore_checked_workspace_document(app, document);
}

}  // namespace kelvanor::desk::testing
