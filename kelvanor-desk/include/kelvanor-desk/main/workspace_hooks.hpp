#pragma once
// The program's views as the workspace document sees them: the outings of the files panel
// (loaded through its load command, closed with its close), the root view's page layout, and
// its notifications for the outings a restore could not find.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct WorkspaceHooks;

// The outings part alone: the files panel's outings, load and close.
WorkspaceHooks files_panel_workspace_hooks();

// After the main window and its root view exist.
void install_workspace_hooks(kui::App& app, kui::WindowHandle main_window);

}  // namespace kelvanor::desk
