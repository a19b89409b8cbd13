#pragma once
// The desktop program's UI up to its main window, as the running program and its end-to-end
// tests start it: the app's globals from the persisted state, the script library, the plot rows,
// the widget kit with its assets, the open-file dialogs, the files panel's actions, then the main
// window with its files panel and pages.

#include <expected>
#include <string>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The main window's handle, or why it could not open.
std::expected<kui::WindowHandle, std::string> open_desktop_ui(kui::App& app,
                                                              PersistentStorage storage,
                                                              const GlobalMapsConfig& maps);

// Before the first frame: the workspace follows the main window's views, the last workspace
// comes back (unless `restore` is false: the launch opens a workspace of its own), and the
// workspace is stored as the window closes.
void resume_last_workspace(kui::App& app, kui::WindowHandle main_window, bool restore = true);

}  // namespace kelvanor::desk
