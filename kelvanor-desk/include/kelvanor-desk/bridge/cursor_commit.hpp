#pragma once
// The UI side of the assistant's cursor commands: the staged edit (the cursor's value, viewport
// or comparison range) lands while the cursor still holds what it was prepared from, forward as
// much as when the assistant's history undoes or redoes it.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Registers the "cursor" feature's commit, when the program has a cursor.
void add_cursor_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
