#pragma once
// The UI side of the layout commands, which reorder or resize the rows of a page or the widgets
// of a widget row. The assistant reads the pages' geometry from the "workspace" area and each
// command is checked against its revision.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the "layout" feature's commit.
void add_layout_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
