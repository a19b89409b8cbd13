#pragma once
// How the scripts window holds a close while its editor owes unsaved edits.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// A close the person asks for (title bar, window manager) while the editor has unsaved edits or a
// save in flight keeps the window open; with unsaved edits it asks "Save changes to this
// script?" with Save, Discard and Cancel, and the window closes once the editor has left.
void keep_scripts_window_for_unsaved_edits(kui::Window& window);

}  // namespace kelvanor::desk
