#pragma once
// The running program's open-file dialog: Qt's file dialog, opened without blocking the UI
// thread, answering with the chosen paths (none when cancelled) on a later turn of the UI thread.

#include "kelvanor-desk-model/state/file_dialogs.hpp"

namespace kelvanor::desk {

FileChooser qt_file_chooser();

// Installs it as the app's file dialogs.
void install_qt_file_dialogs(kui::App& app);

}  // namespace kelvanor::desk
