#pragma once
// What the workspace store asks of the main window's views to save and restore a workspace: the
// files panel's outings (listed, loaded again, closed) and the root view's pages, captured as
// {"pages": [...], "active_page": n} like a layout file.

#include "kelvanor-application/json.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct WorkspaceHooks;

// The outings part alone: the files panel's outings, loaded again as they were configured, and
// closed.
WorkspaceHooks files_panel_workspace_hooks();
// The layout a new workspace starts with: the built-in "Basic Telemetry" page, active.
application::Json basic_layout();
// Installs the hooks for the main window; after it opened and before the workspace is restored.
void install_workspace_hooks(kui::App& app, kui::WindowHandle main_window);

}  // namespace kelvanor::desk
