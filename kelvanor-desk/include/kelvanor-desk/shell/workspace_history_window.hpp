#pragma once
// Attaches the workspace history to the main window: the root view's pages are what it captures
// and puts back, a dialog or sheet over the window keeps it from stepping, the pointer held in the
// window holds its commits back, and the application's Undo and Redo step it once no element of
// the window (a text field, say) has taken them.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The application's Undo and Redo, each a step of the history once the update it came in ends;
// before the main window opens. A step before the history is attached does nothing.
void register_history_steps(kui::App& app);

// After the workspace that opens at launch has been restored into the window.
void attach_workspace_history(kui::App& app, kui::WindowHandle main_window);

}  // namespace kelvanor::desk
