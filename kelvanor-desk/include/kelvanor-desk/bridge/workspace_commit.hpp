#pragma once
// The UI side of the assistant's page commands and of its navigation: page names, settings,
// order and selection ("workspace"), and the page's expanded plot or widget with the selected
// page ("navigation"). Each lands only while the workspace is still published under the
// revision the command was prepared against, and only from what the command recorded as its
// starting point, forward as much as when the assistant's history undoes or redoes it.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void add_workspace_commit_adapters(kui::App& app);

}  // namespace kelvanor::desk
