#pragma once
// Changes made through the view settings are gathered into one step of the workspace history: the
// history keeps a pending checkpoint, and the view settings commit it once their change is done.
// The history registers itself here while it exists; without one, committing does nothing.

#include <memory>

namespace kui {
class App;
}

namespace kelvanor::desk::traces {

class WorkspaceHistoryCheckpoints {
  public:
    virtual ~WorkspaceHistoryCheckpoints() = default;
    virtual void commit_pending_checkpoint() = 0;
};

// Held weakly: a history that is gone is no longer asked.
void set_workspace_history(kui::App& app, std::weak_ptr<WorkspaceHistoryCheckpoints> history);

// Later on the UI thread, the workspace history commits its pending checkpoint, when it exists.
void defer_history_checkpoint(kui::App& app);
// The same at once, so that changes made before stand as their own step.
void commit_history_checkpoint(kui::App& app);

}  // namespace kelvanor::desk::traces
