#pragma once
// The "Export…" and "Import…" actions of the script settings: a save or open dialog for a
// script settings file, the file written or read off the UI thread, and one notification in the
// window with the outcome. An export writes the global settings as they were when it was asked
// for; an import merges the file's settings over the global ones (a name in the file replaces
// the current value, the others stay). Both remember the file's folder for the next dialog.

#include <functional>
#include <string>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

FileDialogRequest script_settings_export_dialog(const kui::App& app);
FileDialogRequest script_settings_import_dialog(const kui::App& app);

// How the outcome reaches the user: the view that asked shows it in its window.
struct TransferNotices {
    std::function<void(kui::WindowHandle, kui::App&, std::string)> error;
    std::function<void(kui::WindowHandle, kui::App&, std::string)> success;
};

void export_script_settings(kui::WindowHandle window, kui::App& app, TransferNotices notices);
void import_script_settings(kui::WindowHandle window, kui::App& app, TransferNotices notices);

}  // namespace kelvanor::desk
