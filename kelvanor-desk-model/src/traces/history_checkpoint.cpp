/*
 * Keeps a weak handle to the workspace history in an app global, through which a pending
 * checkpoint is committed now or deferred.
 */
#include "kelvanor-desk-model/traces/history_checkpoint.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk::traces {

namespace {

struct WorkspaceHistoryHandle {
    std::weak_ptr<WorkspaceHistoryCheckpoints> history;
};

}  // namespace

void set_workspace_history(kui::App& app, std::weak_ptr<WorkspaceHistoryCheckpoints> history) {
    app.set_global(WorkspaceHistoryHandle{std::move(history)});
}

void defer_history_checkpoint(kui::App& app) {
    // The handle is looked up when the deferred call runs, so a history gone by then is skipped.
    app.defer([](kui::App& a) { commit_history_checkpoint(a); });
}

void commit_history_checkpoint(kui::App& app) {
    const auto* handle = app.try_global<WorkspaceHistoryHandle>();
    if (!handle)
        return;
    if (const auto history = handle->history.lock())
        history->commit_pending_checkpoint();
}

}  // namespace kelvanor::desk::traces
