#pragma once
// Where a workspace file's export or import tells its failure: an error notification in the
// window the command came from. When that window has gone, the failure has nowhere to be shown
// and the log keeps "window not found" in its place.

#include "kelvanor-desk-model/state/workspace_exchange.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

WorkspaceReport workspace_report_in(kui::WindowHandle window);

}  // namespace kelvanor::desk::root
