#pragma once
// The dot that marks a script with unsaved changes in the script editor, and the tooltip it
// shows while the pointer rests on it.

#include "ui-framework/element.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

// The kit's tooltip reading "Unsaved changes", made anew for each showing; it tells nothing of
// the script itself.
kui::AnyView unsaved_changes_tooltip(kui::Window& window, kui::App& app);

// An 8 px round dot in the foreground colour with the id "unsaved-indicator" and that tooltip.
kui::AnyElement render_unsaved_indicator();

}  // namespace kelvanor::desk
