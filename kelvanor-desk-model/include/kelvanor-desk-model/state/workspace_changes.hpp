#pragma once
// How the app-wide state tells the workspace store that the workspace changed (a history
// checkpoint, the workspace marked changed and its save scheduled). The store installs the
// global when it opens; before that a change has no workspace to mark.

#include <functional>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct WorkspaceChangeRecorder {
    std::function<void(kui::App&)> record;
};

void record_workspace_change(kui::App& app);

}  // namespace kelvanor::desk
