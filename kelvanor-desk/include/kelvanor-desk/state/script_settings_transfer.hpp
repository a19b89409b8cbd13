#pragma once
// The "Export…" and "Import…" actions of the script settings: a save or open dialog for a
// script settings file, the file written or read off the UI thread, and one notification in the
// window with the outcome. An export writes the global settings as they were when it was asked
// for; an import merges the file's settings over the global ones (a name in the file replaces
// the current value, the others stay). Both remember the file's folder for the next dialog.

#include "kelvanor-desk/dialogs/file_dialogs.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

FileDialogRequest script_settings_export_dialog(const kui::App& app);
FileDialogRequest script_settings_import_dialog(const kui::App& app);

void export_script_settings(kui::WindowHandle window, kui::App& app);
void import_script_settings(kui::WindowHandle window, kui::App& app);

}  // namespace kelvanor::desk
